// The USB3 path of the chapter 9 fixture on USB3 benches: the bandwidth handshake, the four path
// entries and the adapters' enables, the lane HopID, the tear-down, the link check on both USB3
// adapters, the enabled USB3 adapter of a router, and the guards that undo TMU and the path.
#include "USB3Bench.h"

#include "fabrictests/usb3tunneling/USB3Cleaners.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/UserAbort.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/xhci/XhciController.h"

#include <memory>
#include <string>
#include <vector>

using namespace usb3bench;

namespace {

constexpr std::uint32_t kPathEnable = 1u << 31;
constexpr std::uint32_t kValid = 1u << 30;
constexpr std::uint32_t kRequest = 1u << 31;
constexpr unsigned kHostLane = 1;
constexpr unsigned kDeviceLane = 1;
// The model's lane adapters take HopIDs up to 31 both ways.
constexpr unsigned kLaneHopId = 31;

} // namespace

class USB3Path : public USB3OnBench
{
protected:
    std::unique_ptr<USB3Tunneling> Up(const std::string& vif = Usb3Vif(4))
    {
        std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1, vif);
        fixture->setupUSB3Path(true);
        m_State.Clear();
        return fixture;
    }
    // A dword of the host's USB3 Down adapter capability.
    std::uint32_t HostUsb3(USB3Tunneling& fixture, unsigned dword)
    {
        const unsigned base = fixture.getUSB3Router(ROLE_HOST_UUT)->getAdapter(kHostDown)->m_capabilityOffset;
        return Peek(kHostRoute, kHostDown, "PORT", base + dword);
    }
    std::uint32_t DeviceUsb3(USB3Tunneling& fixture, unsigned dword)
    {
        const unsigned base = fixture.getUSB3Router(ROLE_DEVICE_COMPLIANT)->getAdapter(kDeviceUp)->m_capabilityOffset;
        return Peek(kDeviceRoute, kDeviceUp, "PORT", base + dword);
    }
    // The lines holding the text, in the order they were logged.
    std::vector<std::string> LinesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
};

//   [Host] 1 -> [Device]   (HostAndDevice)
TEST_F(USB3Path, TheBandwidthHandshakeAllocatesTheFixedBandwidthOnceTheHostControllerAcknowledges)
{
    Bench(HostAndDevice());
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    USB3TunnelingRouter& host = *fixture->getUSB3Router(ROLE_HOST_UUT);
    host.setUSB3BandwidthAllocation(kHostRoute, kHostDown);
    EXPECT_EQ(HostUsb3(*fixture, 2), 0x00894989u) << "allocated, request withdrawn";
    EXPECT_FALSE(Logged("Clearing bit."));

    m_State.Clear();
    const unsigned request = host.getAdapter(kHostDown)->m_capabilityOffset + 2;
    HALWriteDwordWithMaskToUSB4ConfigSpace(kHostRoute, kHostDown, "PORT", static_cast<unsigned short>(request), kRequest,
                                           kRequest, false);
    host.setUSB3BandwidthAllocation(kHostRoute, kHostDown);
    EXPECT_TRUE(Logged("ADP_USB3_CS_2 Connection Manager Request _CMR_ is 1. Clearing bit."));
    EXPECT_EQ(Count("Set Connection Manager Request _CMR_ to 0"), 2u);
    EXPECT_EQ(HostUsb3(*fixture, 2) & kRequest, 0u);

    EXPECT_EQ(ThrownText([&] { host.setUSB3BandwidthAllocation(kHostRoute, 0); }),
              "Unable to find adapter object during teardown");
    EXPECT_EQ(ThrownText([&] { host.setUSB3BandwidthAllocation(kHostRoute, 0xFF); }),
              "Attempt to access undefined adapter number");
}

TEST_F(USB3Path, WithoutAnAcknowledgementTheRequestIsWithdrawnAndTheSetupFails)
{
    BenchBuilder builder = HostAndDevice();
    builder.fault("router.usb3.hca_never_set");
    Bench(std::move(builder));
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    EXPECT_EQ(ThrownText([&] { fixture->getUSB3Router(ROLE_HOST_UUT)->setUSB3BandwidthAllocation(kHostRoute, kHostDown); }),
              "USB 3.2 tunnel setup failed.");
    EXPECT_EQ(StatusOf("   No Ack From Host Controller For Bandwidth Allocation."), TEST_STATUS_FAIL);
    EXPECT_EQ(HostUsb3(*fixture, 2), 0u) << "nothing allocated, no request left";
    m_State.Clear();
    EXPECT_THROW(fixture->setupUSB3Path(true), std::exception);
    EXPECT_EQ(StatusOf("USB3 path setup failed."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("USB3 Gen X path setup failed."), TEST_STATUS_ERROR);
}

TEST_F(USB3Path, FourPathEntriesCarryTheTunnelAndBothAdaptersAreEnabled)
{
    Bench(HostAndDevice());
    const std::unique_ptr<USB3Tunneling> fixture = Up();
    EXPECT_EQ(fixture->m_usb3LaneHopID, kLaneHopId);
    struct Entry
    {
        const char* route;
        unsigned adapter;
        unsigned hopId;
        unsigned outAdapter;
        unsigned outHopId;
        unsigned weight;
        bool ingressFlowControl;
    };
    const Entry entries[] = {
        {kHostRoute, kHostDown, 8, kHostLane, kLaneHopId, 2, false},
        {kDeviceRoute, kDeviceLane, kLaneHopId, kDeviceUp, 8, 1, true},
        {kDeviceRoute, kDeviceUp, 8, kDeviceLane, kLaneHopId, 2, false},
        {kHostRoute, kHostLane, kLaneHopId, kHostDown, 8, 1, true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.route) + " adapter " + std::to_string(e.adapter));
        const std::uint32_t cs0 = Peek(e.route, e.adapter, "PATH", 2 * e.hopId);
        const std::uint32_t cs1 = Peek(e.route, e.adapter, "PATH", 2 * e.hopId + 1);
        EXPECT_EQ(cs0 & 0x7FF, e.outHopId);
        EXPECT_EQ((cs0 >> 11) & 0x3F, e.outAdapter);
        EXPECT_NE(cs0 & (1u << 31), 0u) << "valid";
        EXPECT_EQ(cs0 & (1u << 24), 0u) << "no PM packets";
        EXPECT_EQ(cs1 & 0xFF, e.weight);
        EXPECT_EQ((cs1 >> 8) & 7, 3u) << "priority";
        EXPECT_EQ((cs1 >> 23) & 1, 0u) << "no counter";
        EXPECT_EQ(((cs1 >> 24) & 1) != 0, e.ingressFlowControl);
        EXPECT_EQ(((cs1 >> 25) & 1) != 0, !e.ingressFlowControl) << "egress flow control";
        EXPECT_EQ((cs1 >> 26) & 3, 0u) << "no shared buffering";
        if (e.ingressFlowControl) {
            EXPECT_NE((cs0 >> 17) & 0x7F, 0u) << "credits from the buffer allocation";
        }
    }
    for (const std::uint32_t cs0 : {HostUsb3(*fixture, 0), DeviceUsb3(*fixture, 0)})
        EXPECT_EQ(cs0 & (kPathEnable | kValid), kPathEnable | kValid);
}

TEST_F(USB3Path, AValidBitThatDoesNotSetEndsTheSetup)
{
    Bench(HostAndDevice());
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    // Lane adapter 3 has no USB3 adapter capability: its Valid write lands nowhere.
    EXPECT_EQ(ThrownText([&] {
                  fixture->configureUSB3PathAdapters(fixture->getUSB3Router(ROLE_HOST_UUT),
                                                     fixture->getUSB3Router(ROLE_DEVICE_COMPLIANT), 3);
              }),
              "Valid _V_ bit is not 1 on 0 0 0 0 0 0 0 Adapter 3.  USB3 path not set up.");
}

TEST_F(USB3Path, AFailedSetupPassesItsReasonOn)
{
    struct Case
    {
        const char* fault;
        // The USB3 Down adapter the fixture starts the path at; 0 keeps the one it found.
        std::uint8_t downAdapter;
        // The link's set-up alone, without the bandwidth request; else the whole set-up.
        bool linkOnly;
        const char* reason;
    };
    const Case cases[] = {
        {"router.usb3.hca_never_set", 0, false, "USB 3.2 tunnel setup failed."},
        {nullptr, 0xFF, false, "No available USB3 Gen X Down adapter was found on 0 0 0 0 0 0 0 (setup)."},
        // Lane adapter 3 has no USB3 adapter capability: its Valid write lands nowhere.
        {nullptr, 3, true, "Valid _V_ bit is not 1 on 0 0 0 0 0 0 0 Adapter 3.  USB3 path not set up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        BenchBuilder builder = HostAndDevice();
        if (c.fault != nullptr)
            builder.fault(c.fault);
        Bench(std::move(builder));
        const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
        if (c.downAdapter != 0)
            fixture->m_usb3DownAdapter = c.downAdapter;
        m_State.Clear();
        EXPECT_EQ(ThrownText([&] {
                      if (c.linkOnly)
                          fixture->setupUSB3Path(*fixture->getUSB3Router(ROLE_HOST_UUT),
                                                 *fixture->getUSB3Router(ROLE_DEVICE_COMPLIANT), c.downAdapter, false);
                      else
                          fixture->setupUSB3Path(true);
                  }),
                  c.reason);
        EXPECT_EQ(StatusOf("USB3 path setup failed."), TEST_STATUS_ERROR);
        if (!c.linkOnly) {
            EXPECT_EQ(StatusOf("USB3 Gen X path setup failed."), TEST_STATUS_ERROR);
        }
    }
}

//   [Host]  lane HopIDs up to 19 in, 19 out
//     1 |
//   [Device]  up to 15 in, 23 out
TEST_F(USB3Path, TheLaneHopIdIsTheHighestBothLaneAdaptersTakeBothWays)
{
    BenchBuilder builder = HostAndDevice();
    builder.laneHopIds(15, 23);
    fabric::RouterSpec& hostRouter = builder.last<fabric::FabricPart>()->spec.hostRouter;
    hostRouter.laneMaxInputHopId = 19;
    hostRouter.laneMaxOutputHopId = 19;
    Bench(std::move(builder));
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    USB3TunnelingRouter* host = fixture->getUSB3Router(ROLE_HOST_UUT);
    USB3TunnelingRouter* device = fixture->getUSB3Router(ROLE_DEVICE_COMPLIANT);
    EXPECT_EQ(fixture->getMaxLaneHopID(host, device), 15u);
    const USB3Tunneling exerciser(EX_HOST_DFP1, Vif(Usb3Vif(4)), 1, USAGE_EXERCISER);
    EXPECT_EQ(const_cast<USB3Tunneling&>(exerciser).getMaxLaneHopID(host, device), 8u)
        << "the exerciser's side is not read";
}

TEST_F(USB3Path, TheTeardownRemovesTheEntriesInOrderAndReleasesTheBandwidth)
{
    Bench(HostAndDevice());
    const std::unique_ptr<USB3Tunneling> fixture = Up();
    EXPECT_TRUE(fixture->tearDownUSB3Path());
    const std::vector<std::string> removed = LinesWith("Writing 0 to valid bit");
    const std::vector<std::string> expected = {
        "Writing 0 to valid bit in Router 0 0 0 0 0 0 1, Port 1, Path 31 CS",
        "Writing 0 to valid bit in Router 0 0 0 0 0 0 0, Port 6, Path 8 CS",
        "Writing 0 to valid bit in Router 0 0 0 0 0 0 1, Port 5, Path 8 CS",
        "Writing 0 to valid bit in Router 0 0 0 0 0 0 0, Port 1, Path 31 CS",
    };
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(HostUsb3(*fixture, 0) & (kPathEnable | kValid), kValid) << "path enable off, valid kept";
    EXPECT_EQ(DeviceUsb3(*fixture, 0) & (kPathEnable | kValid), kValid);
    EXPECT_EQ(HostUsb3(*fixture, 2), 0u) << "bandwidth released, no request left";
    EXPECT_FALSE(Logged("No Ack From Host Controller"));
    EXPECT_TRUE(Logged("USB3 teardown completed."));
}

//   [Host] 1 -> [Device] without a USB3 Up adapter
TEST_F(USB3Path, ATeardownWithoutTheUsb3UpAdapterGivesUp)
{
    XhciControllerConfig xhci;
    xhci.pci = kXhci;
    xhci.usb2Ports = 0;
    BenchBuilder builder;
    builder.xhci(xhci).host().version(2).withUsb3(kHostDown).device(0, 1).version(2).heldByUsb4Host(kXhci, "PNP0D15");
    Bench(std::move(builder));
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    EXPECT_FALSE(fixture->tearDownUSB3Path());
    EXPECT_EQ(StatusOf("USB3 Up adapter not found (teardown)."), TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Writing 0 to valid bit"));
}

TEST_F(USB3Path, BothUsb3AdaptersReportTheLinkAgainstTheVifAndTheirRates)
{
    struct LinkCase
    {
        const char* name;
        bool hostDual;
        bool deviceDual;
        unsigned vif;
        std::vector<std::string> failures;
        bool partnerWarning;
    };
    const LinkCase cases[] = {
        {"Gen 2x2 to a Gen 2x1 partner", true, false, 4, {}, true},
        {"Gen 2x2 both", true, true, 4, {}, false},
        {"Gen 2x1 to a Gen 2x2 partner", false, true, 2, {}, false},
        {"Gen 2x1 with a Gen 2x2 VIF", false, false, 4,
         {"Configuration Space reports that UUT supports Gen 2x1, but VIF reports a maximum of Gen 2x2"}, false},
        {"Gen 2x2 with a Gen 2x1 VIF", true, true, 2,
         {"Configuration Space reports that UUT supports Gen 2x2, but VIF reports a maximum of Gen 2x1"}, false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bench(HostAndDevice(c.hostDual, c.deviceDual));
        const std::unique_ptr<USB3Tunneling> fixture = Up(Usb3Vif(c.vif));
        fixture->verifyLinkOnBothPorts();
        EXPECT_TRUE(Logged("Verified USB 3.2 link is reported the same for UFP and DFP"));
        EXPECT_TRUE(Logged("Verified DFP Port Link State _PLS_ is in USB 3.2 U0"));
        EXPECT_TRUE(Logged("Verified UFP Port Link State _PLS_ is in USB 3.2 U0"));
        EXPECT_EQ(Logged("UUT supports Gen 2x2, but the link partner supports a maximum of Gen 2x1."), c.partnerWarning);
        std::vector<std::string> failed;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            if (entry.status == TEST_STATUS_FAIL)
                failed.push_back(entry.text);
        EXPECT_EQ(failed, c.failures);
    }
}

//   [Host]  USB3 Down 6 and 9, no adapters 7 and 8
//     1 |
//   [Device]
TEST_F(USB3Path, TheEnabledUsb3AdapterIsTheFirstOfItsKindWithPathEnable)
{
    XhciControllerConfig xhci;
    xhci.pci = kXhci;
    xhci.usb2Ports = 0;
    BenchBuilder builder;
    builder.xhci(xhci).host().version(2).withUsb3(kHostDown).withUsb3Down(9).device(0, 1).version(2).withUsb3(kDeviceUp)
        .heldByUsb4Host(kXhci, "PNP0D15");
    Bench(std::move(builder));
    const std::unique_ptr<USB3Tunneling> fixture = Initialised(AN_HOST_DFP1);
    USB3TunnelingCommon common;
    EXPECT_EQ(common.getEnabledUSB3Adapter(*fixture, kHostRoute, true), 255) << "no Path Enable yet";
    EXPECT_TRUE(Logged("Port 7 returned ERR_ADDR, skipping port"));
    const unsigned last = fixture->getUSB3Router(ROLE_HOST_UUT)->getAdapter(9)->m_capabilityOffset;
    HALWriteDwordWithMaskToUSB4ConfigSpace(kHostRoute, 9, "PORT", static_cast<unsigned short>(last), kPathEnable,
                                           kPathEnable, false);
    EXPECT_EQ(common.getEnabledUSB3Adapter(*fixture, kHostRoute, true), 9) << "Max Adapter is searched too";
    fixture->setupUSB3Path(true);
    EXPECT_EQ(common.getEnabledUSB3Adapter(*fixture, kHostRoute, true), kHostDown);
    EXPECT_EQ(common.getEnabledUSB3Adapter(*fixture, kDeviceRoute, false), kDeviceUp);
    EXPECT_EQ(common.getEnabledUSB3Adapter(*fixture, kDeviceRoute, true), 255) << "the device has no USB3 Down adapter";
}

TEST_F(USB3Path, TheGuardsRestoreThePauseStateAndKeepTheirFailures)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused before" : "running before");
        if (paused)
            ZelUserAbort::UserAbortPause();
        m_State.Clear();
        // No routers: switching TMU off and tearing down both fail.
        USB3Tunneling fixture(EX_DEV_UFP1, Vif(Usb3Vif(4)), 1, USAGE_EXERCISER);
        {
            CUSB3TMUCleaner tmu{16, &fixture, false};
            CUSB3PathCleaner path{&fixture, true};
        }
        EXPECT_EQ(ZelUserAbort::IsPaused(), paused);
        EXPECT_EQ(StatusOf("Tearing down USB3 path..."), TEST_STATUS_PASS);
        EXPECT_EQ(StatusOf("Failed to teardown USB3 Loopback Path at end of test."), TEST_STATUS_ERROR);
        EXPECT_EQ(Count("role is not found in the setup"), 2u) << "both failures reported";
        {
            CUSB3TMUCleaner tmu{0, &fixture, false};
            CUSB3PathCleaner path{&fixture, false};
        }
        EXPECT_EQ(Count("role is not found in the setup"), 2u) << "a guard with nothing to undo only pauses";
        ZelUserAbort::UserAbortResume();
    }
}
