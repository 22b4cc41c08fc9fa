// The sample xHCI suite from start to report on the simulated bench: a
// conforming device passes every test; each planted fault fails the test
// that looks for it, as the report's verdicts show.
#include "NestedText.h"
#include "SandboxApps.h"
#include "ScopedEnvironment.h"
#include "ShellSignals.h"
#include "TerminalSession.h"
#include "WorkingDirectory.h"
#include "groundwork/StandardFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using benchcmdtest::TerminalSession;

constexpr const char* kSummary = "Device Summary";
constexpr const char* kConfigurationSummary = "TD 9.30 Configuration Summary Descriptor Test";
constexpr const char* kDebugTransfer = "Debug Control Transfer Test";
constexpr const char* kInterfaceAssociation = "TD 9.3 Interface Association Descriptor Test";

struct BenchCase {
    const char* name;
    const char* bench; // in the programs' benches/ folder
    std::vector<const char*> passed;
    std::vector<const char*> failed;
};

void PrintTo(const BenchCase& c, std::ostream* out) { *out << c.name; }

const BenchCase kBenches[] = {
    {"Conforming", "xhci-device-framework.json",
     {kSummary, kConfigurationSummary, kInterfaceAssociation, kDebugTransfer}, {}},
    {"StrayConfigurationSummary", "xhci.device.stray_configuration_summary.json",
     {kSummary, kInterfaceAssociation, kDebugTransfer}, {kConfigurationSummary}},
    {"ShortConfiguration", "xhci.device.short_configuration.json",
     {kConfigurationSummary, kDebugTransfer}, {kSummary, kInterfaceAssociation}},
};

std::string XhciSuiteFileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The report a run's console names, or nothing.
std::string ReportNamed(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + marker.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

// The suite's run on a bench, sped up, without the advice that would wait for a person; the
// test's later neighbours in the process see none of it.
struct XhciRun {
    explicit XhciRun(const std::string& bench) : bench("ZEL_BENCH", bench) {}
    ScopedEnvironment bench;
    ScopedEnvironment timeScale{"ZEL_TIME_SCALE", "1000"};
    ScopedEnvironment noAdvice{"ZEL_NO_POPUP_OTHER_TESTS_TO_RUN", "1"};
};

class XhciSuiteTest : public testing::TestWithParam<BenchCase> {};

TEST_P(XhciSuiteTest, TheReportHoldsEachTestsVerdict)
{
    const BenchCase& c = GetParam();
    const std::string folder = benchcmdtest::ProgramFolder();
    benchcmdtest::RegisterApp("xhcisuite");
    const XhciRun run(folder + "/benches/" + c.bench);
    TerminalSession session(folder + "/benchcmd", {"-app", "xhcisuite", "-ts", "XhciDeviceFramework.daduvuvi"}, folder,
                            "/dev/null");
    EXPECT_EQ(session.Finish(), 0) << session.Output();

    const std::string report = ReportNamed(session.Output());
    ASSERT_FALSE(report.empty()) << session.Output();
    ASSERT_TRUE(std::filesystem::exists(report)) << report;
    const std::string html = XhciSuiteFileText(report);
    // A simulated verdict never passes for a real one: the console and the report say so.
    const std::string bench = folder + "/benches/" + c.bench;
    EXPECT_NE(session.Output().find("Simulated bench: " + bench), std::string::npos) << session.Output();
    EXPECT_NE(html.find("Simulated bench: " + bench), std::string::npos);
    EXPECT_NE(html.find("name='Simulated-Bench' content='" + bench + "'"), std::string::npos);
    for (const char* test : c.passed)
        EXPECT_NE(html.find(std::string("name='Test-Pass' content='") + test), std::string::npos) << test;
    for (const char* test : c.failed)
        EXPECT_NE(html.find(std::string("name='Test-Fail' content='") + test), std::string::npos) << test;
}

INSTANTIATE_TEST_SUITE_P(Benches, XhciSuiteTest, testing::ValuesIn(kBenches),
                         [](const auto& info) { return std::string(info.param.name); });

// The conforming bench with its operator choosing an item the device list lacks, written in `into`.
std::string BenchChoosingItem(const std::string& folder, const char* item, const std::filesystem::path& into)
{
    std::string text = XhciSuiteFileText(folder + "/benches/xhci-device-framework.json");
    const std::string rule = "\"Please select USB Device to test\", \"value\": 1";
    const std::size_t at = text.find(rule);
    if (at == std::string::npos)
        return {};
    text.replace(at, rule.size(), std::string("\"Please select USB Device to test\", \"value\": ") + item);
    const std::filesystem::path file = into / "xhci-unanswerable-selection.json";
    std::ofstream(file) << text;
    return file.string();
}

// A rule that cannot answer its prompt says so on the console, naming the rule, beside what the
// suite then reports.
TEST(XhciSuiteOperator, ARuleThatCannotAnswerIsNamedOnTheConsole)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    const ScratchFolder scratch;
    const std::string bench = BenchChoosingItem(folder, "2", scratch.Path());
    ASSERT_FALSE(bench.empty());
    benchcmdtest::RegisterApp("xhcisuite");
    const XhciRun run(bench);
    TerminalSession session(folder + "/benchcmd", {"-app", "xhcisuite", "-ts", "XhciDeviceFramework.daduvuvi"}, folder,
                            "/dev/null");
    // Without a device under test the suite's initialisation fails: the run ends before its tests.
    EXPECT_EQ(session.Finish(), 1) << session.Output();
    EXPECT_NE(session.Output().find("Test Suite Initialization failed."), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("bench operator: rule \"Please select USB Device to test\" cannot answer: item 2 "
                                    "is not among the prompt's 2 items"),
              std::string::npos)
        << session.Output();
}

// The vendor list is the operator's download: one nested far past the limit is refused, saying
// what is wrong and where, and the run goes on to its report, as with any list that cannot be read.
TEST(XhciSuiteOperator, AVendorListNestedTooDeepIsNamedAndTheRunKeepsItsReport)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    // The documents folder first, where the list is looked for.
    benchcmdtest::RegisterApp("xhcisuite");
    const std::filesystem::path lists(GetNorvaneJsonFolderPathName().get());
    std::filesystem::create_directories(lists);
    const std::filesystem::path list = lists / "norvane.json";
    const std::string deep = benchtest::NestedJson(benchtest::kVeryDeep, false);
    std::ofstream(list) << deep;
    const XhciRun run(folder + "/benches/xhci-device-framework.json");
    TerminalSession session(folder + "/benchcmd", {"-app", "xhcisuite", "-ts", "XhciDeviceFramework.daduvuvi"}, folder,
                            "/dev/null");
    const int status = session.Finish();
    std::filesystem::remove(list);
    EXPECT_EQ(status, 0) << session.Output();
    const std::string refusal =
        list.string() + ": objects and arrays nest deeper than 64 levels at " + benchtest::JsonLevelPlace(deep, 65) + ".";
    EXPECT_NE(session.Output().find(refusal), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("Failed to get vendor information for Vendor ID"), std::string::npos)
        << session.Output();
    const std::string report = XhciSuiteFileText(ReportNamed(session.Output()));
    EXPECT_NE(report.find("nest deeper than 64 levels"), std::string::npos) << session.Output();
    EXPECT_NE(report.find(std::string("name='Test-Pass' content='") + kSummary), std::string::npos);
}

// `make run` shows the report of its own run only: a run stopped before its suite by a bench file
// that cannot be read shows none, though an earlier run's report is there.
TEST(MakeRun, ARunThatWroteNoReportSaysSo)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    const std::filesystem::path home = std::getenv("HOME");
    const std::filesystem::path earlier = home / "Documents" / "Norvane Test Suite" / "Zel Reports" / "benchcmd" / "earlier";
    std::filesystem::create_directories(earlier);
    std::ofstream(earlier / "earlier.html") << "<HTML></HTML>";
    const ScratchFolder scratch;
    const std::filesystem::path broken = scratch.Path() / "xhci-broken.json";
    std::ofstream(broken) << "{ \"timeScale\": 1000, \"host\": ";

    const std::string command = "bash '" + std::string(BENCHCMD_SOURCE_FOLDER) + "/run-demo.sh' '" + folder +
                                "/..' XhciDeviceFramework.daduvuvi '" + broken.string() + "' 2>&1 </dev/null";
    const std::string output = benchtest::RunInAShell(command).output;
    EXPECT_NE(output.find("No report was written"), std::string::npos) << output;
    EXPECT_EQ(output.find("Report folder:"), std::string::npos) << output;
}

} // namespace
