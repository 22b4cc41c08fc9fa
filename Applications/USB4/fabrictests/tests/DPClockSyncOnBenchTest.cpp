// The DP IN clock sync test in the test process on the DP tunnelling bench
// file, its analyzer and operator included: one iteration per rate the DP IN
// adapter supports, the script's window counts reported as they come (a
// smaller maximum wraps), and the link trainings of the trace judged.
#include "DPBench.h"
#include "WorkingDirectory.h"

#include "fabrictests/dptunnelling/DPTunnelingTests.h"

#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kClockSyncBenches = std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) / "benches";
constexpr std::uint64_t kDpInSetUp = 23;
// The bench's DP IN adapter 6 supports RBR, HBR, HBR2 and HBR3.
constexpr std::size_t kBenchRates = 4;

class DPClockSyncOnBench : public DPBenchTest
{
protected:
    DPClockSyncOnBench()
    {
        CAppState::AppSettings()->UpdateAbsoluteAppSetting(
            analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay), "0");
    }
    ~DPClockSyncOnBench() override
    {
        CAppState::AppSettings()->RemoveSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                ScopeAbsolute);
    }
    // The DP tunnelling bench, its first DP source's clock-sync figures as given (none: the file's).
    void InstallBench(std::initializer_list<const char*> faults, const std::string& clockSync = "")
    {
        std::filesystem::path file = kClockSyncBenches / "dp-tunnelling.json";
        if (!clockSync.empty()) {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            std::string bench = text.str();
            const std::string dpIn = "\"type\": \"dpIn\"";
            const std::size_t at = bench.find(dpIn);
            ASSERT_NE(at, std::string::npos);
            bench.insert(at + dpIn.size(), ", \"source\": {\"clockSync\": " + clockSync + "}");
            file = m_Folder.Path() / "dp-clock-sync.json";
            std::ofstream(file) << bench;
        }
        BenchBuilder builder = BenchFile::Read(file.string());
        for (const char* fault : faults)
            builder.fault(fault);
        m_Clock.m_Ticking = false;
        InitOn(builder);
        m_Clock.m_Ticking = true;
    }

    ScratchFolder m_Folder;
    ScopedWorkingDirectory m_InFolder{m_Folder.Path()};
};

TEST_F(DPClockSyncOnBench, EachRateTrainsOnceAndItsWindowCountsAreReported)
{
    InstallBench({});
    EXPECT_TRUE(TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101(kDpInSetUp));
    EXPECT_EQ(Count("Test Iteration:  "), kBenchRates);
    EXPECT_EQ(Count("Please configre DP Reference Sink to Link Rate "), kBenchRates);
    EXPECT_EQ(Count("Max Window Count in first 100 Packets: 20"), kBenchRates);
    EXPECT_EQ(Count("Max - Min Window Count Difference: 1"), kBenchRates);
    EXPECT_EQ(Count("Verified DP Clock Sync Packets in trace."), kBenchRates);
    EXPECT_EQ(Count("DP Link trained "), 0u);
}

// A larger minimum is reported as the unsigned difference; the script's verdict is the judgement.
TEST_F(DPClockSyncOnBench, ASmallerMaximumWrapsTheReportedDifference)
{
    InstallBench({}, R"({"maxWindowCount": 20, "minWindowCount": 21, "windowCountDiffPassCriteria": 2})");
    TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101(kDpInSetUp);
    EXPECT_EQ(Count("Max - Min Window Count Difference: 4294967295"), kBenchRates);
    EXPECT_EQ(Count("DP Link trained "), 0u);
}

TEST_F(DPClockSyncOnBench, ALinkThatKeepsTrainingFailsEveryRate)
{
    InstallBench({"router.dp.link_retrains"});
    EXPECT_FALSE(TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101(kDpInSetUp));
    EXPECT_EQ(Count("SET_CONFIG packets, which indicates an unstable DP link."), kBenchRates);
    EXPECT_EQ(Count("Verified DP Clock Sync Packets in trace."), 0u);
}

} // namespace
