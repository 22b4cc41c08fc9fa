// benchcmd from start to exit code on a pseudo-terminal, against the fixture
// library's suites.
#include "SandboxApps.h"
#include "TerminalSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchcmdtest::Settings;
using benchcmdtest::TerminalSession;

struct RunCase {
    const char* name;
    Settings settings;
    const char* suite; // in the test data folder; null for none
    int exitCode;
    std::vector<const char*> shown;
    std::vector<const char*> notShown;
    const char* reportVerdict = nullptr; // the report's result row
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

// Verbose, so the completion line is shown.
const Settings kVerbose{{"ZelLogVerbosity", "4"}};

Settings With(Settings settings, const Settings& more)
{
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

const Settings kInitRuns{{"InitFunctionLib", "cmdfixture"}, {"InitFunctionName", "Fixture_InitRuns"}};
const Settings kCleanupRuns{{"CleanupFunctionLib", "cmdfixture"}, {"CleanupFunctionName", "Fixture_CleanupRuns"}};

const RunCase kCases[] = {
    {"NoSuite", With(kInitRuns, kCleanupRuns), nullptr, 1,
     {"Fixture initialisation ran.", "No test suite provided.  Exiting."}, {"Fixture clean-up ran."}},
    {"SchemaInvalidSuite", kCleanupRuns, "SchemaInvalid.daduvuvi", 1, {"Could not initialize test suite"},
     {"Fixture clean-up ran.", "Report saved to:"}},
    {"InitFunctionResult", {{"InitFunctionLib", "cmdfixture"}, {"InitFunctionName", "Fixture_InitReturns3"}},
     "Passing.daduvuvi", 3, {"Fixture initialisation refused."}, {"Calling test suite"}},
    {"CleanupFunctionResult",
     {{"CleanupFunctionLib", "cmdfixture"}, {"CleanupFunctionName", "Fixture_CleanupReturns2"}}, "Passing.daduvuvi",
     2, {"Fixture clean-up ran.", "Report saved to:"}, {}, "passed"},
    {"FailingSuiteEndsNormally", With(kVerbose, kCleanupRuns), "Failing.daduvuvi", 0,
     {"Test Suite completed: result = 0x80000000", "(FIXTURE: 1.2.3) The fixture shall fail here.",
      "Fixture clean-up ran."},
     {}, "failed"},
    {"ExceptionOnRunThread", kCleanupRuns, "NoInitGroup.daduvuvi", 0,
     {"CallTree() exited unexpectedly: Test script error", "Report saved to:", "Fixture clean-up ran."}, {},
     "failed"},
};

std::optional<std::string> ReportPath(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class EndToEndTest : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEndTest, EndsWithItsExitCode)
{
    const RunCase& c = GetParam();
    const std::string app = std::string("e2e") + c.name;
    benchcmdtest::RegisterApp(app, c.settings);
    std::vector<std::string> arguments{"-app", app};
    if (c.suite != nullptr)
        arguments.insert(arguments.end(), {"-ts", std::string(BENCHCMD_TEST_DATA) + "/" + c.suite});
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", arguments, folder);

    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), c.exitCode) << session.Output();
    for (const char* text : c.shown)
        EXPECT_NE(session.Output().find(text), std::string::npos) << text << "\n--- output:\n" << session.Output();
    for (const char* text : c.notShown)
        EXPECT_EQ(session.Output().find(text), std::string::npos) << text << "\n--- output:\n" << session.Output();
    if (c.reportVerdict != nullptr) {
        const std::optional<std::string> report = ReportPath(session.Output());
        ASSERT_TRUE(report) << session.Output();
        ASSERT_TRUE(std::filesystem::exists(*report)) << *report;
        const std::string html = FileText(*report);
        EXPECT_NE(html.find("RESULT"), std::string::npos);
        EXPECT_NE(html.find(c.reportVerdict), std::string::npos) << html;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EndToEndTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input at its end: every prompt of the demo suite ends on its own.
TEST(UnattendedRunTest, DemoSuiteFinishesWithoutInput)
{
    benchcmdtest::RegisterApp("e2eunattended");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2eunattended", "-ts", "DemoSuite.daduvuvi"}, folder,
                            "/dev/null");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    EXPECT_NE(session.Output().find("(DEMO: 4.2.7)"), std::string::npos) << session.Output();
    // The unanswered question keeps its default, so the conditional group runs.
    EXPECT_NE(session.Output().find("Board temperature: 41 C."), std::string::npos) << session.Output();
    const std::optional<std::string> report = ReportPath(session.Output());
    ASSERT_TRUE(report) << session.Output();
    EXPECT_TRUE(std::filesystem::exists(*report)) << *report;
}

// Start-up refuses an application that is not registered: a fatal error, not 0.
TEST(StartupFailureTest, UnknownApplicationEndsWithOne)
{
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2enotinstalled", "-ts", "DemoSuite.daduvuvi"}, folder);
    EXPECT_EQ(session.Finish(), 1) << session.Output();
    EXPECT_NE(session.Output().find("Fatal error: Fatal Error"), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("e2enotinstalled"), std::string::npos) << session.Output();
}

// The operator answers the demo's prompts; "no" skips the conditional group.
TEST(AnsweredRunTest, DemoSuiteFollowsTheAnswers)
{
    benchcmdtest::RegisterApp("e2eanswered");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd", {"-app", "e2eanswered", "-ts", "DemoSuite.daduvuvi"}, folder);
    ASSERT_TRUE(session.WaitFor("Press any key to continue...")) << session.Output();
    session.Type("k");
    ASSERT_TRUE(session.WaitFor("Y(Yes) / N(No): ")) << session.Output();
    session.Type("n");
    EXPECT_EQ(session.FinishAnswering("Press any key to continue...", " "), 0) << session.Output();
    EXPECT_EQ(session.Output().find("Board temperature"), std::string::npos) << session.Output();
    EXPECT_NE(session.Output().find("(DEMO: 4.2.7)"), std::string::npos) << session.Output();
}

} // namespace
