// The sample xHCI suite from start to report on the simulated bench: a
// conforming device passes every test; each planted fault fails the test
// that looks for it, as the report's verdicts show.
#include "SandboxApps.h"
#include "ScopedEnvironment.h"
#include "ShellSignals.h"
#include "TerminalSession.h"
#include "WorkingDirectory.h"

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

    const std::string marker = "Report saved to: ";
    const std::size_t at = session.Output().find(marker);
    ASSERT_NE(at, std::string::npos) << session.Output();
    const std::size_t start = at + marker.size();
    const std::string report = session.Output().substr(start, session.Output().find_first_of("\r\n", start) - start);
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
