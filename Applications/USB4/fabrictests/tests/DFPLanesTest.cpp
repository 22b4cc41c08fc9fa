// Downstream port reset, lane disable and enable, single-lane mode and the
// disabling of a router's DFP lanes, on coupled bench links.
#include "SetupBench.h"

#include "BenchTopologyIds.h"

#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "fabricsvc/cm/ConnectionManager.h"

using namespace linkfields;

namespace {

const CSafeString kDFPLanesHost("0 0 0 0 0 0 0");
const CSafeString kDFPLanesHub("0 0 0 0 0 0 1");

class DFPLanes : public SetupBenchTest
{
protected:
    //   [Host]
    //     1 |  Gen 3, two lanes
    //   [Hub]  upstream port 1/2, DFPs 3/4 and 5/6
    //     3 |
    //   [Device]
    void SetUp() override
    {
        fabric::RouterSpec hub;
        hub.usb4Ports = 3;
        BenchBuilder builder;
        builder.host().withUsb3(6).device(0, 1, hub).device(1, 3);
        Install(builder);
        // Built only after Install, so that the setup works on this bench. It is enumerated before
        // the tests ask it for routers.
        m_setup.emplace(AN_HUB_DFP1);
        m_setup->enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                   USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
        ClearLines();
    }
    // Returns the whole LANE_CS_1 dword. The callers take the lane disable bit or the current
    // width from it with the field helpers.
    std::uint32_t Lane(const CSafeString& route, std::uint8_t adapter)
    {
        return ReadPort(route.get(), adapter, LaneRegister(route.get(), adapter, LANE_CS_1));
    }
    EAdapterState State(const CSafeString& route, std::uint8_t adapter)
    {
        return ConnectionManager::getLaneAdapterState(route.get(), adapter);
    }
    // A failed ASSERT leaves only this helper and not the test that called it. A caller that
    // depends on the bonding has to check it again, as the single-lane test does by asserting a
    // width of 2.
    void Bond(const CSafeString& route, std::uint8_t adapter)
    {
        ASSERT_TRUE(ConnectionManager::laneBonding(route.get(), adapter, LANE_BONDING_VERIFY));
    }

    // Optional because it can't be constructed with the fixture: the bench it needs exists only
    // once SetUp has run Install.
    std::optional<::Setup> m_setup;
};

TEST_F(DFPLanes, APortResetRetrainsTheLinkAndLane1IsNotReset)
{
    initiateDownstreamPortReset(kDFPLanesHost, 1);
    EXPECT_TRUE(Logged("Set DPR bit value to 1."));
    EXPECT_TRUE(Logged("Set DPR bit value to 0."));
    EXPECT_TRUE(ConnectionManager::pollForCL0(kDFPLanesHost.get(), 1));
    ClearLines();
    // Adapter 2 is lane 1 of the same port. The call logs its heading but writes no reset bit, so
    // the log is cleared first to keep adapter 1's lines out of the check.
    initiateDownstreamPortReset(kDFPLanesHost, 2);
    EXPECT_TRUE(Logged("Initiate Downstream Port Reset, Adapter 2"));
    EXPECT_FALSE(Logged("Set DPR bit value"));
}

TEST_F(DFPLanes, ALaneIsDisabledAndEnabledAgain)
{
    disableDFPLane(kDFPLanesHost, 2);
    EXPECT_TRUE(Logged("Lane 2 disabled."));
    EXPECT_EQ(kLaneDisable.get(Lane(kDFPLanesHost, 2)), 1u);
    enableDFPLane(kDFPLanesHost, 2);
    EXPECT_TRUE(Logged("Lane 2 enabled."));
    EXPECT_EQ(kLaneDisable.get(Lane(kDFPLanesHost, 2)), 0u);
}

TEST_F(DFPLanes, SingleLaneModeFromABondedPortAndBack)
{
    Bond(kDFPLanesHost, 1);
    ASSERT_EQ(kCurrentWidth.get(Lane(kDFPLanesHost, 1)), 2u);
    // Starts from width 2 and must end with lane 0 in CL0 and lane 1 disabled. The reset on the
    // way also resets the hub, so its registers can't be read until the two repair steps below are
    // done.
    enterOneSingleLaneMode(kDFPLanesHost, 1);
    EXPECT_TRUE(Logged("Set DPR bit value to 1.")) << "a bonded port is reset first";
    EXPECT_EQ(State(kDFPLanesHost, 1), ADAPTER_STATE_CL0);
    EXPECT_EQ(State(kDFPLanesHost, 2), ADAPTER_STATE_DISABLED);
    // The reset hub behind its locked port answers once enumeration has unlocked and enumerated it again.
    HALWriteDwordWithMaskToUSB4ConfigSpace(kDFPLanesHost.get(), 1, "PORT", ADP_CS_4, 0, kLock.mask, false);
    // Must come before the width is read through the hub's own route.
    benchtest::WriteTopologyIds(TheFabric(), fabric::Route{1}, false);
    EXPECT_EQ(kCurrentWidth.get(Lane(kDFPLanesHub, 1)), 1u);

    ClearLines();
    // The second call finds the mode established and returns without a reset, so repeating it does
    // not drop the link again.
    enterOneSingleLaneMode(kDFPLanesHost, 1);
    EXPECT_TRUE(Logged("One Single Lane Mode Already Established."));
    EXPECT_FALSE(Logged("Set DPR bit value"));

    exitOneSingleLaneMode(kDFPLanesHost, 1);
    EXPECT_EQ(State(kDFPLanesHost, 1), ADAPTER_STATE_CL0);
    EXPECT_EQ(State(kDFPLanesHost, 2), ADAPTER_STATE_CL0);
    ClearLines();
    // Leaving the mode twice is harmless too: with both lanes already in CL0 the call just reports
    // the state.
    exitOneSingleLaneMode(kDFPLanesHost, 1);
    EXPECT_TRUE(Logged("Port is out of Single Lane Mode."));
}

TEST_F(DFPLanes, ARoutersDfpLanesAreDisabledButNotItsUpstreamPort)
{
    disableSetupDFPLanes(kDFPLanesHub);
    for (std::uint8_t adapter : {3, 4, 5, 6})
        EXPECT_EQ(kLaneDisable.get(Lane(kDFPLanesHub, adapter)), 1u) << static_cast<int>(adapter);
    for (std::uint8_t adapter : {1, 2})
        EXPECT_EQ(kLaneDisable.get(Lane(kDFPLanesHub, adapter)), 0u) << static_cast<int>(adapter);
    // The hub is reached through its upstream port, so disabling those lanes would also cut off
    // access to the registers checked here.
    EXPECT_EQ(State(kDFPLanesHub, 1), ADAPTER_STATE_CL0);
}

TEST_F(DFPLanes, ResettingARoutersDownstreamPortsBringsTheLinksBack)
{
    Router& hub = m_setup->getRouter(ROLE_HUB_UUT);
    EXPECT_EQ(hub.resetDownstreamAdapters(), 0);
    EXPECT_TRUE(Logged("\nResetting DFP no. 3 on 0 0 0 0 0 0 1..."));
    // The hub has two downstream ports, but only the one at adapter 3 has a router behind it,
    // hence one active adapter.
    EXPECT_EQ(hub.getActiveDownstreamAdapters(EXERCISER_NO_DELAY).size(), 1u);

    // Without a wait the reset returns at once; the link comes back later.
    hub.m_resetWait = 1;
    EXPECT_EQ(hub.resetAdapter(3), 0);
    // The reset no longer waits for the link, so the test moves the clock on by hand to let it
    // train before the state is read.
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(State(kDFPLanesHub, 3), ADAPTER_STATE_CL0);
}

TEST_F(DFPLanes, TheRoutersPlaceAndVersionAsItsRegistersSay)
{
    Router& hub = m_setup->getRouter(ROLE_HUB_UUT);
    EXPECT_EQ(hub.getUpstreamAdapter(), 1);
    EXPECT_EQ(hub.readUSB4Version(true), 0x0001) << "1.0: major in the low byte";
    EXPECT_TRUE(Logged("USB4 Version on 0 0 0 0 0 0 1: 1.0"));
    EXPECT_NE(hub.getAdapterCapabilityOffset(1, LANE_CAPABILITY), 0);
    EXPECT_EQ(ThrownText([&] { hub.getAdapterCapabilityOffset(1, VENDOR_SPECIFIC_CAPABILITY); }),
              "Lane Adapter Configuration Capability (5) on adapter 1 of router 0 0 0 0 0 0 1 not found.");
}

TEST_F(DFPLanes, UnlockingAPortClearsLockOnBothLanes)
{
    Router& hub = m_setup->getRouter(ROLE_HUB_UUT);
    // Lock is set on both lanes first, so the zeros read afterwards can only come from unlockPort.
    // That call is given lane 0's adapter, 5, and must clear 6 as well.
    for (std::uint8_t adapter : {5, 6})
        WritePortField(kDFPLanesHub.get(), adapter, ADP_CS_4, kLock, 1);
    hub.unlockPort(5);
    for (std::uint8_t adapter : {5, 6})
        EXPECT_EQ(kLock.get(ReadPort(kDFPLanesHub.get(), adapter, ADP_CS_4)), 0u) << static_cast<int>(adapter);
    EXPECT_TRUE(Logged("Unlocking port 5 on 0 0 0 0 0 0 1..."));
}

} // namespace
