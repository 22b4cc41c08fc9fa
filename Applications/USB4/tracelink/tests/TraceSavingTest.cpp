// Traces saved in the suite run's folder on the analyzer computer, and the tunnelled USB3
// traffic exported into a trace of its own.
#include "AnalyzerTestBench.h"

#include <filesystem>
#include <regex>

#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "tracelink/common/AppVersionText.h"
#include "tracelink/facade/Analyzer.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

using namespace tracelinktest;

namespace
{
class TraceSavingTest : public AnalyzerBenchTest
{
protected:
    TraceSavingTest()
        : m_suite(std::make_unique<CTestSuiteLog>("Analyzer Suite", "UnitRuns", "", true)), m_analyzer(Connect()),
          m_facade(m_analyzer.get())
    {
        CAppState::TestSuiteLog(m_suite.get());
        m_harness.Clear();
    }
    ~TraceSavingTest() override { CAppState::TestSuiteLog(nullptr); }

    std::string RunFolder() const { return kTraces + "\\" + m_suite->GetLogFileNameDateStamp(); }

    // The names of the files in the run's folder.
    std::vector<std::string> SavedTraces() const
    {
        std::vector<std::string> names;
        std::string local = RunFolder().substr(3);
        for (char& c : local)
            if (c == '\\')
                c = '/';
        const std::filesystem::path folder = Server().storeFolder() / "C" / local;
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Two records on the unit's link (the primary's, at 1; the secondary's, at 1 3).
    void Record(EAnalyzerToUse unit)
    {
        m_analyzer->startRecording(unit);
        OnLink(unit, PacketDirection::Downstream, LinkRecordType::Usb3, "USB3 data packet");
        OnLink(unit, PacketDirection::Upstream, LinkRecordType::Control, "control packet");
    }
    void OnLink(EAnalyzerToUse unit, PacketDirection end, LinkRecordType type, const char* text) const
    {
        const std::uint8_t bytes[] = {1, 2, 3};
        TheBench().events().crossing("router", Clock::now(), end, unit == ANALYZER_PRIMARY ? 0x1 : 0x301, type, bytes,
                                     text);
    }

    std::unique_ptr<CTestSuiteLog> m_suite;
    std::unique_ptr<RemoteLecroyAnalyzer> m_analyzer;
    Analyzer m_facade;
};

const std::regex kSavedName(R"(X_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.usb)");

TEST_F(TraceSavingTest, ARecordingIsSavedInTheFolderTheSuiteLogsDateStampNames)
{
    Record(ANALYZER_PRIMARY);
    {
        // The log's indent belongs to the log, not to the version the trace records.
        CIndentScope indent(2);
        m_facade.stopRecordingAndWaitForTrace("X", ANALYZER_PRIMARY);
    }
    const auto saved = SavedTraces();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(std::regex_match(saved[0], kSavedName)) << saved[0];
    const std::string text = RemoteFile(RunFolder() + "\\" + saved[0]);
    EXPECT_NE(text.find("\"complianceVersion\":\"" + AppVersionText().std_string() + "\""), std::string::npos) << text;

    EXPECT_TRUE(m_harness.Logged("Trace decoding complete. Saving decoded trace..."));
    EXPECT_TRUE(m_harness.Logged("Saving trace as \"" + saved[0] + "\" (This may take several minutes)\n"));
    EXPECT_TRUE(m_harness.Logged("(Trace will be located in \"" + RunFolder() + "\" on the Remote LeCroy System)"));
    EXPECT_FALSE(m_harness.Logged("did not finish decoding"));
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_PRIMARY), 2);

    // Saving again waits for the first trace and keeps only the second.
    Record(ANALYZER_PRIMARY);
    OnLink(ANALYZER_PRIMARY, PacketDirection::Upstream, LinkRecordType::Control, "more");
    m_analyzer->stopRecordingAndWaitForTrace("X", "v", ANALYZER_PRIMARY);
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_PRIMARY), 3);
}

TEST_F(TraceSavingTest, TheSecondaryUnitsMessagesSaySo)
{
    Record(ANALYZER_SECONDARY);
    m_analyzer->stopRecordingAndWaitForTrace("S", "v", ANALYZER_SECONDARY);
    EXPECT_TRUE(m_harness.Logged("Secondary Trace decoding complete. Saving decoded trace..."));
    EXPECT_EQ(Thrown([&] { m_analyzer->getPacketsCount(ANALYZER_PRIMARY); }), "Primary USBTrace is not initialized.");
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_SECONDARY), 2);
}

TEST_F(TraceSavingTest, TunnelledUsb3TrafficBecomesTheUnitsTrace)
{
    EXPECT_EQ(Thrown([&] { m_analyzer->ExportUSB4TunneledTrafficToTrace(USB4_TUNNELED_DP, ANALYZER_PRIMARY); }),
              "Trace Analysis of Exported PCIe and Exported DP traces is not supported.");
    EXPECT_TRUE(m_harness.Entries().empty()) << "refused before any message or request";

    EXPECT_EQ(Thrown([&] { m_analyzer->ExportUSB4TunneledTrafficToTrace(USB4_TUNNELED_USB3, ANALYZER_PRIMARY); }),
              "Primary USBTrace is not initialized.");
    EXPECT_TRUE(m_harness.Logged("USB Protocol Suite did not finish decoding previous trace. Continuing..."));

    Record(ANALYZER_PRIMARY);
    m_analyzer->stopRecordingAndWaitForTrace("X", "v", ANALYZER_PRIMARY);
    const std::string saved = SavedTraces().at(0);
    const std::string name = saved.substr(0, saved.size() - 4);
    m_harness.Clear();
    m_analyzer->ExportUSB4TunneledTrafficToTrace(USB4_TUNNELED_USB3, ANALYZER_PRIMARY);
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{saved, name + "_USB3.usb"}));
    EXPECT_TRUE(m_harness.Logged("Exporting Tunneled USB3 Traffic from USB4 Trace to \"" + name + "_USB3.usb\"..."));
    EXPECT_TRUE(m_harness.Logged("Switching to USB3 Trace Analysis..."));
    // Packet counts and scripts now work on the USB3 trace.
    EXPECT_EQ(m_analyzer->getPacketsCount(ANALYZER_PRIMARY), 1);
    EXPECT_TRUE(m_analyzer->initUSBvsengine(kPassingScript, ANALYZER_PRIMARY));
}
} // namespace
