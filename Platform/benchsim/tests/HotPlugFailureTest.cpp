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
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

const Route kFailureHost{};
const Route kFailureExerciser{1};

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
    const auto hotPlugFailure = static_cast<std::uint32_t>(RouterCapability::HotPlugFailureIndication);
    for (const HotPlugFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouterBench bench;
        RouterSpec host;
        host.version = 2;
        host.underTest = true;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(2);
        bench.make(builder, c.fault);
        ASSERT_EQ(bench.client()
                      .operation(kFailureHost, RouterOpcode::SetCapabilities,
                                 hotPlugFailure | (c.enable ? CAPABILITY_SET_ENABLE : 0u))
                      .status(),
                  0u);
        (void)bench.client().take();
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

} // namespace
