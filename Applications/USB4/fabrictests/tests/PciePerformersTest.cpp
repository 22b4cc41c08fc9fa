// The performers on the chapter's benches with a tester that answers as told:
// one verdict line per adapter, a fresh tunnel and TMU per adapter torn down
// by the guards in order (also when the tester throws), the upstream side
// tested once on the first adapter outside set-up 0, and the test ended in
// the logger. Three adapters are the one adapter under test three times.
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/TestPerformers.h"
#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"

#include <vector>

namespace {

// Answers from its list, one answer per call; a missing answer throws.
class ScriptedPcieTester : public IPcieTester
{
public:
    explicit ScriptedPcieTester(std::vector<bool> answers) : m_Answers(std::move(answers)) {}
    bool performTestForAdapter(const sv_wrapper&, bool upstream) override
    {
        m_Upstream.push_back(upstream);
        if (m_Upstream.size() > m_Answers.size())
            throw ZelRunTimeException("The tester found no answer.", TEST_STATUS_ABORT);
        return m_Answers[m_Upstream.size() - 1];
    }
    std::vector<bool> m_Upstream;

private:
    std::vector<bool> m_Answers;
};

// Passes where it gets the trace the performer has the analyzer record for it.
class TraceTakingPcieTester : public IPcieTester
{
public:
    explicit TraceTakingPcieTester(PCIeAnalyzerServices& analyzer) : m_Analyzer(analyzer) {}
    bool performTestForAdapter(const sv_wrapper& testName, bool) override
    {
        m_Traced.push_back(m_Analyzer.stopAnalyzerAndInitTrace(CSafeString(testName)));
        return m_Traced.back();
    }
    std::vector<bool> m_Traced;

private:
    PCIeAnalyzerServices& m_Analyzer;
};

class PciePerformers : public PcieBenchTest
{
protected:
    // The test entry's part: the analyzer started, the first set-up made, the adapters set.
    void Prepare(SETUP_TYPE type, const char* bench, std::vector<std::uint8_t> adapters)
    {
        Install(bench);
        Usb4Helper()->StartTest("PCIe performer test");
        m_Services.emplace(type, SampleVif());
        m_Analyzer.emplace();
        m_Analyzer->startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, true);
        m_Services->initSetup(SetupAdapter::TARGET_SPEED_MAX_GEN, FIRST_SETUP);
        *m_Services->getAdaptersUnderTest() = std::move(adapters);
    }
    // Where the last line holding the text stands in the log.
    std::size_t LastPosition(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        for (std::size_t i = lines.size(); i > 0; --i)
            if (lines[i - 1].find(text) != std::string::npos)
                return i - 1;
        return lines.size();
    }

    std::optional<PCIeServices> m_Services;
    std::optional<PCIeAnalyzerServices> m_Analyzer;
};

TEST_F(PciePerformers, EachAdapterGetsItsVerdictLineAndTheLastDecidesPerformTest)
{
    Prepare(AN_HOST_DFP1, "pcie-tunnelling.json", {8, 8, 8});
    ScriptedPcieTester tester({true, false, true});
    TestPerformer performer(&tester, &*m_Services, &*m_Analyzer);
    EXPECT_TRUE(performer.performTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_EQ(Count("Test passed for adapter 0x00000008."), 2u);
    EXPECT_EQ(StatusOf("Failure in performing test for adapter 0x00000008."), TEST_STATUS_FAIL);
    EXPECT_EQ(tester.m_Upstream, (std::vector<bool>{false, false, false})) << "set-up 0 has no upstream test";
    EXPECT_EQ(Count("Setting up PCIe path"), 3u);
    EXPECT_EQ(Count("Tearing down PCIe path."), 3u);
    EXPECT_FALSE(performer.runTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN))
        << "the fail line marked the test failed";
}

TEST_F(PciePerformers, AnEmptyListSetsUpNothingButStillEndsTheTest)
{
    Prepare(AN_HOST_DFP1, "pcie-tunnelling.json", {});
    ScriptedPcieTester tester({});
    TestPerformerDownstream performer(&tester, &*m_Services, &*m_Analyzer);
    EXPECT_FALSE(performer.performTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_TRUE(performer.runTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_FALSE(Logged("Setting up PCIe path"));
    EXPECT_TRUE(Logged("Released Analyzer."));
}

TEST_F(PciePerformers, ATesterThatThrowsStopsTheWalkAfterTheGuardsUndoItsAdapter)
{
    Prepare(AN_HOST_DFP1, "pcie-tunnelling.json", {8, 8, 8});
    ScriptedPcieTester tester({true});
    TestPerformerDownstream performer(&tester, &*m_Services, &*m_Analyzer);
    EXPECT_FALSE(performer.runTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_EQ(tester.m_Upstream.size(), 2u) << "the third adapter is not tested";
    EXPECT_TRUE(Logged("The tester found no answer."));
    EXPECT_EQ(Count("Tearing down PCIe path."), 2u);
    EXPECT_EQ(Count("Setting TSPacketInterval to 0x0"), 4u) << "TMU off twice, both routers each";
    const std::size_t pathDown = LastPosition("Tearing down PCIe path.");
    const std::size_t tmuOff = LastPosition("Setting TSPacketInterval to 0x0");
    EXPECT_LT(pathDown, tmuOff) << "the path first, then TMU";
    EXPECT_LT(tmuOff, LastPosition("The tester found no answer.")) << "reported after the guards ran";
    ASSERT_TRUE(Logged("Released Analyzer.")) << "released on this way out too";
    EXPECT_GT(LastPosition("Released Analyzer."), LastPosition("The tester found no answer."));
}

TEST_F(PciePerformers, TheUpstreamSideIsTestedOnceOnTheFirstAdapter)
{
    Prepare(AN_DEV_UFP1, "pcie-tunnelling-device.json", {8, 8});
    ScriptedPcieTester tester({false, true, true});
    TestPerformer performer(&tester, &*m_Services, &*m_Analyzer);
    EXPECT_TRUE(performer.performTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_EQ(tester.m_Upstream, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(StatusOf("Failure in performing test for upstream."), TEST_STATUS_FAIL);
    EXPECT_EQ(Count("Test passed for adapter 0x00000008."), 2u);
}

// The entry's recording is the first turn's trace; each later turn records again, and the
// analyzer is released once, after the last adapter.
TEST_F(PciePerformers, EveryTurnGetsATraceAndTheAnalyzerIsReleasedAtTheEnd)
{
    Prepare(AN_DEV_UFP1, "pcie-tunnelling-device.json", {8, 8});
    TraceTakingPcieTester tester(*m_Analyzer);
    TestPerformer performer(&tester, &*m_Services, &*m_Analyzer);
    EXPECT_TRUE(performer.runTest("PCIe performer test", SetupAdapter::TARGET_SPEED_MAX_GEN));
    EXPECT_EQ(tester.m_Traced, (std::vector<bool>{true, true, true})) << "upstream, then each adapter";
    ASSERT_EQ(Count("Released Analyzer."), 1u);
    EXPECT_GT(LastPosition("Released Analyzer."), LastPosition("Test passed for adapter 0x00000008."));
}

} // namespace
