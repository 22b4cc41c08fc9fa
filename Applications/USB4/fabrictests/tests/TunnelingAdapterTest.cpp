// The adapter objects of tunnelling routers: where their capabilities lie,
// and what a missing one does.
//
//   [Host] 0 0 0 0 0 0 0, host interface adapter 5
//     1 |
//   [Router under test] 0 0 0 0 0 0 1, DP IN 6, USB3 up 7
#include "PathBench.h"

#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "fabrictests/setup/TunnelingAdapter.h"

#include <gtest/gtest.h>

namespace {

class TunnelingAdapterLookup : public PathBenchTest
{
protected:
    void SetUp() override
    {
        BenchBuilder builder;
        builder.host().device(0, 1).withDpIn(6).withUsb3(7);
        InitOn(builder);
    }
};

TEST_F(TunnelingAdapterLookup, CapabilitiesAreFoundWhereTheAdapterKeepsThem)
{
    TunnelingAdapter lane(1, kRutText);
    lane.initLaneCapabilityOffset();
    EXPECT_EQ(lane.m_laneCapabilityOffset, 0x10);
    EXPECT_TRUE(Logged("Lane Capability Offset:       0x10"));

    USB3TunnelingAdapter usb3(7, kRutText);
    usb3.initCapabilityOffset();
    EXPECT_EQ(usb3.m_capabilityOffset, 0x10);
    EXPECT_TRUE(Logged("Looking for USB3 capability in adapter 7 router 0 0 0 0 0 0 1..."));
    EXPECT_EQ(usb3.m_laneCapabilityOffset, 0);
}

TEST_F(TunnelingAdapterLookup, AMissingCapabilityThrowsItsOwnWay)
{
    TunnelingAdapter hostInterface(5, kHostText);
    try {
        hostInterface.initLaneCapabilityOffset();
        ADD_FAILURE() << "no lane capability on a host interface adapter";
    } catch (TEST_STATUS status) {
        EXPECT_EQ(status, TEST_STATUS_ERROR);
    }
    EXPECT_TRUE(Logged("Lane capability not found"));

    USB3TunnelingAdapter usb3OnLane(1, kRutText);
    EXPECT_EQ(ThrownBy([&] { usb3OnLane.initCapabilityOffset(); }), "USB3 capability not found");
    TunnelingAdapter plain(2, kRutText);
    EXPECT_EQ(ThrownBy([&] { plain.initCapabilityOffset(); }), "USB3 capability not found");
}

// The plug state comes from the control port's record of acknowledged events.
TEST_F(TunnelingAdapterLookup, ADPAdapterIsPluggedWhenItsLastEventWasAPlug)
{
    DPTunnelingAdapter dpIn(6, kRutText);
    EXPECT_EQ(dpIn.m_protocolKind, PROTOCOL_KIND_DP);
    dpIn.initCapabilityOffset();
    EXPECT_EQ(dpIn.m_capabilityOffset, 0x10);
    EXPECT_TRUE(Logged("Looking for DP capability in adapter 6 router 0 0 0 0 0 0 1..."));

    EXPECT_FALSE(dpIn.isDPAdapterPlugged());
    EXPECT_TRUE(Logged("No Plug/Unplug event received for adapter 6"));
    InjectPlugEvent(kRutText, 6, false);
    EXPECT_TRUE(dpIn.isDPAdapterPlugged());
    EXPECT_TRUE(Logged("Plug event received for adapter 6"));
    InjectPlugEvent(kRutText, 6, true);
    EXPECT_FALSE(dpIn.isDPAdapterPlugged());
    EXPECT_TRUE(Logged("Unplug event received for adapter 6"));
    EXPECT_FALSE(dpIn.getHPDStatus()) << "a DP IN adapter with nothing behind it";
}

TEST(USB3TunnelingAdapter, AvailableOnlyForGenXAdapters)
{
    USB3TunnelingAdapter adapter(7, kRutText);
    EXPECT_EQ(adapter.m_protocolKind, PROTOCOL_KIND_USB3);
    EXPECT_EQ(adapter.m_adapterType, EUSB4AdapterType(0));
    EXPECT_TRUE(adapter.m_hopIds.empty());
    for (std::uint32_t type : {0x200101u, 0x200102u, 0x210101u, 0x210102u, 0x0E0101u, 0x000001u}) {
        adapter.m_adapterType = EUSB4AdapterType(type);
        EXPECT_EQ(adapter.isUSB3AdapterAvailable(), type == 0x200101u || type == 0x200102u) << std::hex << type;
    }
}

} // namespace
