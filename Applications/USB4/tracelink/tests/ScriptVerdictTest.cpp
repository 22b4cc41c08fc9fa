// A verification script whose verdict the bench computes from what its routers did, run
// through the analyzer interface on a recording of the unit's own link.
#include "AnalyzerTestBench.h"

#include "ControlClient.h"
#include "benchsim/fabric/Fabric.h"
#include "tracelink/facade/Analyzer.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

using namespace tracelinktest;
using namespace std::chrono_literals;

namespace
{
const fabric::Route kHost{};
const fabric::Route kHub{1};
// Made when used: kLecroy belongs to another file.
std::string HotPlugScript() { return kLecroy + "HotPlugResent.vse"; }

struct Outcome {
    bool passed;
    std::string failures;
    std::string summary;
};

class ScriptVerdictTest : public AnalyzerBenchTest
{
protected:
    //   [Host]
    //     1 |  the unit records this link, the hub's upstream one
    //   [Device 1]  the hub under test
    //     3 |  the cable the analyzer's unplug-plug pulls
    //   [Device 2]
    Outcome UnplugAndPlugTheAnalyzersLink(bool notResent)
    {
        AnalyzerSetup setup = TwoUnitSetup();
        setup.units.resize(1);
        setup.link = {1, 3};
        setup.files[HotPlugScript()] = "script";
        BenchBuilder topology;
        topology.host().device(0, 1).device(1, 3);
        Install(setup, notResent ? std::vector<std::string>{"router.hot_plug.not_resent"} : std::vector<std::string>{},
                std::move(topology));
        ControlClient manager(TheBench().find<fabric::Fabric>()->hostInterface());
        m_clock.advance(1s);
        manager.enumerate(kHost, 10);
        manager.enumerate(kHub, 10);
        manager.take();

        auto vendor = Connect();
        Analyzer analyzer(vendor.get());
        EXPECT_TRUE(analyzer.startAnalyzer(ANALYZER_PRIMARY));
        EXPECT_TRUE(analyzer.usbUnplugPlug(ANALYZER_PRIMARY));
        // The connection manager looks, and acknowledges lane 0's unplug only after 25 ms;
        // lane 1's, held until then, at once.
        EXPECT_EQ(manager.take().size(), 1u);
        m_clock.advance(25ms);
        EXPECT_EQ(manager.take().size(), notResent ? 0u : 1u);
        manager.acknowledgeHotPlug(kHub, 3, true);
        EXPECT_EQ(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHub, 4, true);
        // Plugged back by the same call once the unplug time is over, the link trains again;
        // lane 0's plug event comes (resent while nobody looked), lane 1's once lane 0's is
        // acknowledged.
        m_clock.advance(setup.unplugTime - 25ms);
        m_clock.advance(60ms);
        EXPECT_GE(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHub, 3, false);
        EXPECT_EQ(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHub, 4, false);
        EXPECT_TRUE(analyzer.stopAnalyzerAndInitTrace("hot plug", ANALYZER_PRIMARY));

        EXPECT_TRUE(analyzer.initUSBVSEngine(HotPlugScript(), ANALYZER_PRIMARY));
        EXPECT_TRUE(analyzer.setScriptVar("NotificationTimeoutMs", 10, ANALYZER_PRIMARY));
        const bool passed = analyzer.runVSScript(ANALYZER_PRIMARY);
        return {passed, analyzer.getScriptVar("TestFailureCounter", ANALYZER_PRIMARY).std_string(),
                analyzer.getScriptVar("SummaryForApp", ANALYZER_PRIMARY).std_string()};
    }
};

TEST_F(ScriptVerdictTest, AConformingRouterResendsItsHotPlugEventAndPasses)
{
    const Outcome outcome = UnplugAndPlugTheAnalyzersLink(false);
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(outcome.failures, "0");
    EXPECT_EQ(outcome.summary, "Every hot plug event was resent until it was acknowledged.");
}

TEST_F(ScriptVerdictTest, ARouterThatSendsItsHotPlugEventOnceFails)
{
    const Outcome outcome = UnplugAndPlugTheAnalyzersLink(true);
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.failures, "1");
    EXPECT_EQ(outcome.summary, "on the link of 0 0 0 0 0 0 1: hot unplug event [0 0 0 0 0 0 1, CM] adapter 3 went "
                               "unacknowledged for longer than 10 ms and was never resent. ");
}
} // namespace
