// A verification script whose verdict the bench computes from what its routers did, run
// through the analyzer interface on a recording of the analyzer's own link.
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
    //     1 |  analyzer in the link
    //   [Device 1]
    Outcome UnplugAndPlugTheAnalyzersLink(bool notResent)
    {
        AnalyzerSetup setup = TwoUnitSetup();
        setup.units.resize(1);
        setup.link = {1};
        setup.files[HotPlugScript()] = "script";
        BenchBuilder topology;
        topology.host().device(0, 1);
        Install(setup, notResent ? std::vector<std::string>{"router.hot_plug.not_resent"} : std::vector<std::string>{},
                std::move(topology));
        ControlClient manager(TheBench().find<fabric::Fabric>()->hostInterface());
        m_clock.advance(1s);
        manager.enumerate(kHost, 10);

        auto vendor = Connect();
        Analyzer analyzer(vendor.get());
        EXPECT_TRUE(analyzer.startAnalyzer(ANALYZER_PRIMARY));
        EXPECT_TRUE(analyzer.usbUnplugPlug(ANALYZER_PRIMARY));
        // The connection manager looks, and acknowledges lane 0's unplug only after 25 ms;
        // lane 1's, held until then, at once.
        EXPECT_EQ(manager.take().size(), 1u);
        m_clock.advance(25ms);
        EXPECT_EQ(manager.take().size(), notResent ? 0u : 1u);
        manager.acknowledgeHotPlug(kHost, 1, true);
        EXPECT_EQ(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHost, 2, true);
        // Plugged back by the same call once the unplug time is over, the link trains again;
        // lane 0's plug event comes (resent while nobody looked), lane 1's once lane 0's is
        // acknowledged.
        m_clock.advance(setup.unplugTime - 25ms);
        m_clock.advance(60ms);
        EXPECT_GE(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHost, 1, false);
        EXPECT_EQ(manager.take().size(), 1u);
        manager.acknowledgeHotPlug(kHost, 2, false);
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
    EXPECT_EQ(outcome.summary, "hot unplug event [0 0 0 0 0 0 0, CM] adapter 1 went unacknowledged for longer than "
                               "10 ms and was never resent. ");
}
} // namespace
