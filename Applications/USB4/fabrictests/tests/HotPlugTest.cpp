// Waiting for, finding and acknowledging hot plug events on a bench whose
// routers resend each event every Notification Timeout until it is
// acknowledged.
//
//   [Host] 0 0 0 0 0 0 0, ports 1 and 3
//     1 |                 3 |
//   [Router under test]   [Second device] 0 0 0 0 0 0 3
//     3 |  0 0 0 0 0 0 1
//   [Compliance device] 0 0 0 0 0 3 1
#include "PathBench.h"

#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/hal/HALRings.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kInterval = 500;
constexpr char const* kSecondText = "0 0 0 0 0 0 3";

class HotPlug : public PathBenchTest
{
protected:
    void SetUp() override { Build(nullptr); }

    void Build(char const* fault)
    {
        BenchBuilder builder = HubBench();
        builder.device(0, 3);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        // Resends every 10 ms: each interval of a search sees every event
        // that is still unacknowledged.
        Enumerate(kHostText, 10);
        Enumerate(kRutText, 10);
        Enumerate(kFarText, 10);
        Enumerate(kSecondText, 10);
        // Clear, so that the tests see the procedures put it back.
        HALSetAllowPlugEventProcess(false);
    }

    std::size_t Unacknowledged(fabric::Route const& router) const
    {
        return TheFabric().unacknowledgedHotPlugs(router);
    }

    bool AllowFlag() const
    {
        bool allow = true;
        HALGetAllowPlugEventProcess(&allow);
        return allow;
    }
};

const fabric::Route kHotPlugHost{};
const fabric::Route kRut{1};

TEST_F(HotPlug, NoEventMeansFalseAfterTheSearch)
{
    std::uint8_t adapter = 0;
    EXPECT_FALSE(hotPlugEventReceived(kRutText, true, false, 0, &adapter, kInterval, true));
    EXPECT_FALSE(hotPlugEventReceived(kRutText, false, 0, &adapter, kInterval, true));
    EXPECT_FALSE(hotPlugEventReceived(kInterval, true));
    EXPECT_EQ(adapter, 0);
    EXPECT_FALSE(Logged("Hot Plug Event found:"));
}

TEST_F(HotPlug, TheFullFormAcknowledgesOtherRoutersAndLeavesItsOwnPending)
{
    TheFabric().unplug(fabric::Route{3});    // the host reports adapter 3
    TheFabric().unplug(fabric::Route{1, 3}); // the router under test reports adapter 3
    std::uint8_t adapter = 0;
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, false, 0, &adapter, kInterval, true));
    EXPECT_EQ(adapter, 3);
    EXPECT_TRUE(Logged("HotPlug packet UPG=1 0 0 0 0 0 0 1, 3"));
    EXPECT_EQ(Unacknowledged(kRut), 2u) << "left pending for the caller, with lane 4's held behind it";
    EXPECT_FALSE(AllowFlag()) << "put back after acknowledging";
    ASSERT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(Unacknowledged(kRut), 1u) << "lane 4's goes once lane 3's is acknowledged";
    EXPECT_FALSE(isRouterPlugged(kRutText, 3));
}

// Lane 4's unplug waits behind lane 3's; a router that does not hold it back sends it beside.
struct BesideCase
{
    char const* fault;
    std::uint8_t other;
};

class HotPlugBeside : public HotPlug, public ::testing::WithParamInterface<BesideCase>
{
protected:
    void SetUp() override { Build(GetParam().fault); }
};

TEST_P(HotPlugBeside, TheFullFormTellsAnotherAdaptersEventThatCameWithTheOneFound)
{
    TheFabric().unplug(fabric::Route{1, 3});
    std::uint8_t adapter = 0;
    std::uint8_t other = 0;
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, false, 0, &adapter, &other, kInterval, true));
    EXPECT_EQ(adapter, 3);
    EXPECT_EQ(other, GetParam().other);
    EXPECT_EQ(Unacknowledged(kRut), 2u) << "nothing after the event found is acknowledged";
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, HotPlugBeside,
                         ::testing::Values(BesideCase{nullptr, 0}, BesideCase{"router.hot_plug.sent_while_waiting", 4}),
                         [](auto const& info) { return info.param.fault != nullptr ? "SentWhileWaiting" : "Conforming"; });

TEST_F(HotPlug, AWrongKindIsAcknowledgedAndNotMatched)
{
    TheFabric().unplug(fabric::Route{1, 3});
    EXPECT_FALSE(hotPlugEventReceived(kRutText, true, false, 0, nullptr, kInterval, true));
    EXPECT_EQ(Unacknowledged(kRut), 0u);
    EXPECT_TRUE(HALGetHotPluggedStatus(sv_wrapper(kRutText), 3).present);
}

TEST_F(HotPlug, SkippingThePortPassesOverBothItsLaneAdapters)
{
    TheFabric().unplug(fabric::Route{1, 3});
    TheFabric().unplug(fabric::Route{3});
    // The router under test's port 1 is skipped, its adapter 3 matches.
    std::uint8_t adapter = 0;
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, true, 1, &adapter, kInterval, false));
    EXPECT_EQ(adapter, 3);
    // The host's own port 3 skipped: its plug event is acknowledged, not matched.
    TheFabric().plug(fabric::Route{3});
    EXPECT_FALSE(hotPlugEventReceived(kHostText, true, true, 3, nullptr, kInterval, true));
    EXPECT_TRUE(Logged("HotPlug packet UPG=0 0 0 0 0 0 0 0, 3"));
    EXPECT_EQ(Unacknowledged(kHotPlugHost), 0u);
    EXPECT_TRUE(isRouterPlugged(kHostText, 3));
}

TEST_F(HotPlug, TheRouteFormTakesTheFirstEventOfEachBatchOfAnyKind)
{
    TheFabric().unplug(fabric::Route{1, 3});
    TheFabric().plug(fabric::Route{1, 3});
    std::uint8_t adapter = 0;
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, 0, &adapter, kInterval, true));
    EXPECT_EQ(adapter, 3);
    EXPECT_TRUE(Logged("HotPlug packet UPG=1 0 0 0 0 0 0 1, 3"));
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(Unacknowledged(kRut), 3u) << "lane 1's unplug, then both plugs after the link trained again";
    ClearLines();
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, 0, &adapter, kInterval, true));
    EXPECT_TRUE(Logged("HotPlug packet UPG=1 0 0 0 0 0 0 1, 4"));
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    ClearLines();
    ASSERT_TRUE(hotPlugEventReceived(kRutText, false, 0, &adapter, kInterval, true));
    EXPECT_TRUE(Logged("HotPlug packet UPG=0 0 0 0 0 0 0 1, 3"));
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(Unacknowledged(kRut), 1u);
    EXPECT_TRUE(isRouterPlugged(kRutText, 3));
}

TEST_F(HotPlug, TheRouteFormAcknowledgesAnotherRoutersEventAndDiscardsTheRestOfItsBatch)
{
    InjectPlugEvent(kSecondText, 3, true);
    InjectPlugEvent(kRutText, 3, false);
    std::uint8_t adapter = 0;
    EXPECT_FALSE(hotPlugEventReceived(kRutText, false, 0, &adapter, kInterval, true));
    EXPECT_EQ(CountLogged("Hot Plug Event found:"), 1u) << "the second event went with its batch";
    EXPECT_TRUE(HALGetHotPluggedStatus(sv_wrapper(kSecondText), 3).present);
    EXPECT_FALSE(HALGetHotPluggedStatus(sv_wrapper(kRutText), 3).present);
}

TEST_F(HotPlug, ClearingAcknowledgesWhatIsPendingAndRestoresTheFlag)
{
    TheFabric().unplug(fabric::Route{1, 3});
    TheFabric().unplug(fabric::Route{3});
    clearOutHotPlugs(kInterval, true);
    EXPECT_EQ(Unacknowledged(kHotPlugHost), 0u);
    EXPECT_EQ(Unacknowledged(kRut), 0u);
    EXPECT_FALSE(AllowFlag());
    EXPECT_FALSE(isRouterPlugged(kHostText, 3));

    TheFabric().plug(fabric::Route{3});
    ASSERT_EQ(HALSetAllowPlugEventProcess(true), TEST_STATUS_PASS);
    clearOutHotPlugs(kInterval, false);
    EXPECT_TRUE(AllowFlag()) << "a flag that was set stays set";
    EXPECT_TRUE(isRouterPlugged(kHostText, 3));
}

// Many ports: a router under test with five downstream ports and a second
// device with five more, each with a device router plugged in on one lane
// (lane 1 stays without a link, so each unplug is one event).
//
//   [Host] 1 -> [Router under test] 3, 5, 7, 9, 11 -> [Device] each
//          3 -> [Second device]     3, 5, 7, 9, 11 -> [Device] each
class HotPlugMany : public HotPlug
{
protected:
    void SetUp() override
    {
        fabric::RouterSpec wide;
        wide.usb4Ports = 6;
        BenchBuilder builder;
        builder.host().device(0, 1, wide).device(0, 3, wide);
        fabric::LinkSpec oneLane;
        oneLane.width = 1;
        for (unsigned parent : {1u, 3u})
            for (unsigned port : kPorts)
                builder.deviceAt(fabric::Route{static_cast<std::uint8_t>(parent), static_cast<std::uint8_t>(port)},
                                 fabric::RouterSpec{}, oneLane);
        InitOn(builder);
        Enumerate(kHostText, 10);
        Enumerate(kRutText, 10);
        Enumerate(kSecondText, 10);
        HALSetAllowPlugEventProcess(false);
    }

    // Unplugs that many of the twenty-level devices: one event each.
    void UnplugDevices(int count)
    {
        int left = count;
        for (std::uint8_t parent : {std::uint8_t{1}, std::uint8_t{3}})
            for (unsigned port : kPorts)
                if (left-- > 0)
                    TheFabric().unplug(fabric::Route{parent, static_cast<std::uint8_t>(port)});
    }

    static constexpr unsigned kPorts[] = {3, 5, 7, 9, 11};
};

// The limit counts acknowledged events: ten in a row fail even when no
// eleventh is waiting; nine return.
TEST_F(HotPlugMany, ClearingStopsAfterTenEvents)
{
    UnplugDevices(9);
    clearOutHotPlugs(kInterval, false);
    EXPECT_EQ(Unacknowledged(kRut) + Unacknowledged(fabric::Route{3}), 0u);
    EXPECT_FALSE(AllowFlag());
}

TEST_F(HotPlugMany, TenEventsAreTooMany)
{
    UnplugDevices(10);
    EXPECT_EQ(ThrownBy([] { clearOutHotPlugs(kInterval, false); }), "Unable to acknowledge all Hot Plugs.");
    EXPECT_EQ(Unacknowledged(kRut) + Unacknowledged(fabric::Route{3}), 0u) << "all ten acknowledged";
    EXPECT_FALSE(AllowFlag()) << "put back when it throws";
}

TEST_F(HotPlug, WaitingTakesTheKindAndAdapterAskedFor)
{
    TheFabric().unplug(fabric::Route{1, 3});
    EXPECT_FALSE(waitForHotPlugEvent(false)) << "only an unplug is coming";
    EXPECT_TRUE(Logged("Hot Plug Event portNumber=3 isUnPlug=1"));
    EXPECT_TRUE(Logged("waitForHotPlugEvent() time out expired"));
    EXPECT_FALSE(waitForHotPlugEvent(true, 4));
    ASSERT_TRUE(waitForHotPlugEvent(true, 3));
    ASSERT_TRUE(waitForHotPlugEvent(true));
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    ASSERT_TRUE(waitForHotPlugEvent(true, 4)) << "lane 4's, held until lane 3's was acknowledged";
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(Unacknowledged(kRut), 0u);
}

TEST_F(HotPlug, PluggedFollowsTheAcknowledgedRecord)
{
    EXPECT_FALSE(isRouterPlugged(kRutText, 3)) << "nothing recorded";
    TheFabric().unplug(fabric::Route{1, 3});
    TheFabric().plug(fabric::Route{1, 3});
    clearOutHotPlugs(kInterval, false);
    EXPECT_TRUE(isRouterPlugged(kRutText, 3));
    EXPECT_FALSE(isRouterPlugged(kRutText, 1));
}

} // namespace
