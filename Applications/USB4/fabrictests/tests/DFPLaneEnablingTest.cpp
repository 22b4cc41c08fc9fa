// Enabling every downstream facing port of a router back to two lanes, with
// the logged port reset or the bare reset pulse, on a coupled bench hub.
#include "AccessBench.h"

#include "fabrictests/procedures/DFPLaneEnabling.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <chrono>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

const CSafeString kHub("0 0 0 0 0 0 1");

class DFPLaneEnabling : public AccessBenchTest
{
protected:
    //   [Host]
    //     1 |
    //   [Hub]  upstream port 1/2, DFPs 3/4 and 5/6
    //     3 |
    //   [Device]
    void SetUp() override
    {
        fabric::RouterSpec hub;
        hub.usb4Ports = 3;
        BenchBuilder builder;
        builder.host().device(0, 1, hub).device(1, 3);
        InitOn(builder);
        CSafeString rut;
        CSafeString partner;
        enumerateSetup(AN_HUB_DFP1, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, false,
                       USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        // The tests start from disabled downstream lanes. The log is cleared afterwards, so the
        // lines they look for come from the enabling call alone.
        disableSetupDFPLanes(kHub);
        ClearLog();
    }
    static bool Disabled(std::uint8_t adapter)
    {
        return kLaneDisable.get(ReadPort(kHub.get(), adapter, LaneRegister(kHub.get(), adapter, LANE_CS_1))) != 0;
    }
    void ExpectAllLanesEnabled()
    {
        for (std::uint8_t adapter : {1, 2, 3, 4, 5, 6})
            EXPECT_FALSE(Disabled(adapter)) << int(adapter);
        // Clearing the disable bit does not bring a link up at once, so the bench clock gets a
        // second for training. CL0 is checked on adapter 3 because it has the device behind it;
        // the port at 5/6 has no partner to train with.
        Clock::sleep_for(1s);
        EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHub.get(), 3), ADAPTER_STATE_CL0);
    }
};

TEST_F(DFPLaneEnabling, EnablingResetsEachPortWithTheLoggedReset)
{
    // Guards the precondition with one lane from each downstream port. If the lanes had never been
    // disabled, the checks after enabling would prove nothing.
    ASSERT_TRUE(Disabled(3) && Disabled(6));
    enableSetupDFPLanes(kHub);
    ExpectAllLanesEnabled();
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 3"));
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 5"));
    EXPECT_FALSE(Logged("Initiate Downstream Port Reset, Adapter 1")) << "the upstream port is left alone";
}

TEST_F(DFPLaneEnabling, EnablingAndResettingPulsesTheResetBitWithoutItsLines)
{
    enableAndResetSetupDFPLanes(kHub);
    ExpectAllLanesEnabled();
    EXPECT_FALSE(Logged("Initiate Downstream Port Reset"));
    // The bit must read 0 again after the pulse, since a port left with it set would stay in
    // reset.
    EXPECT_EQ(kDownstreamPortReset.get(ReadPort(kHub.get(), 3, PortRegister(kHub.get(), 3, PORT_CS_19))), 0u);
}

// One USB4 port means adapters 1 and 2 only, which face upstream. Both procedures then find
// nothing to enable and must not log a single entry.
TEST_F(DFPLaneEnabling, ARouterWithOnlyItsUpstreamPortIsLeftAlone)
{
    fabric::RouterSpec device;
    device.usb4Ports = 1;
    BenchBuilder builder;
    builder.host().device(0, 1, device);
    InitOn(builder);
    enableAndResetSetupDFPLanes(kHub);
    enableSetupDFPLanes(kHub);
    EXPECT_TRUE(Entries().empty());
}

} // namespace
