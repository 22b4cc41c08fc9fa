// Hot Plug Failure Indication: with the capability enabled the router under test sends ERR_PLUG
// for its adapter when a hot plug's link misses CL0 for tTrainingAbort1, not sooner; disabled, or
// under the faults that ignore the enable or drop the notification, it sends none.
//
//   [Host]       version 2, under test
//     1 |
//   [Device 1]   the exerciser's router
#include <gtest/gtest.h>

#include "LinkActionDriver.h"
#include "RouterClient.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

const Route kFailureHost{};
const Route kFailureExerciser{1};

void SetHotPlugFailure(RouterBench& bench, bool enable)
{
    ASSERT_EQ(bench.setCapability(kFailureHost, RouterCapability::HotPlugFailureIndication, enable), 0u);
    (void)bench.client().take();
}

struct HotPlugFailureCase {
    const char* name;
    const char* fault;
    bool enable;
    bool errPlug;
};

TEST(HotPlugFailure, ERR_PLUGFollowsAFailedHotPlugOnceTheCapabilityIsEnabled)
{
    const HotPlugFailureCase cases[] = {
        {"enabled", nullptr, true, true},
        {"disabled", nullptr, false, false},
        {"enable ignored", "router.capabilities.enable_ignored", true, false},
        {"no ERR_PLUG", "router.hot_plug_failure.no_err_plug", true, false},
    };
    for (const HotPlugFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouterBench bench;
        bench.makeHostUnderTest(c.fault);
        SetHotPlugFailure(bench, c.enable);
        ApplyLinkAction(bench.fabric(), kFailureExerciser, "HotPlugTrainingFails");
        bench.clock().advance(model::kTrainingAbort1 - 1ms);
        EXPECT_FALSE(bench.control().readDword(kFailureExerciser, Space::Router, 0, 0).has_value())
            << "the link misses CL0";
        EXPECT_TRUE(bench.notifications(EventCode::ERR_PLUG).empty()) << "not before tTrainingAbort1";
        bench.clock().advance(2ms);
        const std::vector<Answer> raised = bench.notifications(EventCode::ERR_PLUG);
        ASSERT_EQ(raised.size(), c.errPlug ? 1u : 0u);
        if (c.errPlug) {
            EXPECT_EQ(raised[0].route, kFailureHost);
            EXPECT_EQ(raised[0].notification.eventInfo, 1u);
        }
    }
}

// The program ends past tTrainingAbort1 before anybody looked: the failure is reported all the same.
TEST(HotPlugFailure, AFailureThatLastedIsReportedWhenTheProgramEndsUnseen)
{
    RouterBench bench;
    bench.makeHostUnderTest();
    SetHotPlugFailure(bench, true);
    ApplyLinkAction(bench.fabric(), kFailureExerciser, "HotPlugTrainingFails");
    const Clock::time_point end = Clock::now() + model::kTrainingAbort1 + 100ms;
    bench.fabric().scheduleLinkActions(1, kFailureExerciser, {TimedLinkAction{end, std::nullopt, true}});
    bench.clock().advance(1s);
    EXPECT_FALSE(bench.notifications(EventCode::ERR_PLUG).empty());
}

} // namespace
