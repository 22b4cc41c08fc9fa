// USB4 suites run whole through benchcmd on a bench file, as an operator runs
// them: the application registered in the sandboxed settings, ZEL_BENCH naming
// the bench, standard input at its end; the verdict is read from the report.
#include "SandboxHome.h"
#include "ShellSignals.h"
#include "SmallTmpfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

using SuiteRun = benchtest::SShellRun;

// benchcmd on the suite and bench (paths below the build's bin folder), with the options given
// (a VIF) and the shell's words before it (its environment, its limits).
SuiteRun RunSuite(const std::string& app, const std::string& suite, const std::string& bench,
                  const std::string& options = "", const std::string& before = "")
{
    const std::filesystem::path home = benchtest::SandboxHome();
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / ".local" / "share");
    std::filesystem::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / (app + ".conf"), std::ios::trunc)
        << "[General]\n\n[Installed]\n" << app << "=1\n";
    // Every part of the command is this test's own text: nothing outside reaches the shell.
    // The child gets the sandbox's folders and the plain settings names, whatever
    // the application states of earlier tests of this process set.
    const std::string root = home.string();
    const std::string command = "cd '" FABRICTESTS_PROGRAM_FOLDER "' && " + before + " env -u MP_EXPLICIT HOME='" +
                                root + "' XDG_CONFIG_HOME='" + root + "/.config' XDG_DATA_HOME='" + root +
                                "/.local/share' XDG_CONFIG_DIRS='" + root + "/etc-xdg' ZEL_BENCH='" + bench +
                                "' ./benchcmd -app " + app + " -ts '" + suite + "' " + options + " < /dev/null 2>&1";
    return benchtest::RunInAShell(command);
}

// A copy of a file below the programs' folder in the sandbox, with one text replaced.
std::string EditedCopy(const std::string& file, const std::string& from, const std::string& to)
{
    std::ifstream in(std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) / file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    const std::filesystem::path copy =
        benchtest::SandboxHome() / ("edited-" + std::filesystem::path(file).filename().string());
    std::ofstream(copy, std::ios::trunc) << text;
    return copy.string();
}

// The part of a report between a section's header and the next one.
std::string Section(const std::string& report, const std::string& header)
{
    const std::size_t at = report.find(header);
    if (at == std::string::npos)
        return {};
    return report.substr(at, report.find("<DIV id='test-header'>", at + header.size()) - at);
}

std::optional<std::string> Report(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    std::ifstream file(output.substr(start, output.find_first_of("\r\n", start) - start));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(SuiteRunTest, InitialisationAndCleanupOnTheChaptersBench)
{
    const std::string output =
        RunSuite("ftinit", FABRICTESTS_TEST_DATA "/Usb4InitCleanup.daduvuvi", "benches/logical-layer.json").output;
    EXPECT_NE(output.find("Initialize Test Suite..."), std::string::npos) << output;
    EXPECT_NE(output.find("Cleaning up Test Suite..."), std::string::npos) << output;
    EXPECT_NE(output.find("TEST SUITE COMPLETED SUCCESSFULLY."), std::string::npos) << output;
    const std::optional<std::string> report = Report(output);
    ASSERT_TRUE(report) << output;
    EXPECT_NE(report->find("RESULT</STRONG>: passed"), std::string::npos) << *report;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The line of the file on which the text stands.
std::size_t LineOf(const std::string& file, const std::string& text)
{
    std::ifstream in(file);
    std::size_t line = 1;
    for (std::string content; std::getline(in, content); ++line)
        if (content.find(text) != std::string::npos)
            return line;
    return 0;
}

// A VIF value that is no number keeps the number it has always been read as (TD 12.008 takes
// "fast" for Gen 2), and the run says so once, where the VIF is read: on the console and in the
// report's initialisation, as a warning.
TEST(SuiteRunTest, AVifValueThatIsNoNumberIsWarnedOfWhereTheVifIsRead)
{
    const std::string vif = EditedCopy("vifs/usb4-host-interface-sample.xml", "<vif:USB4_Max_Speed value=\"1\">",
                                       "<vif:USB4_Max_Speed value=\"fast\">");
    const SuiteRun run =
        RunSuite("ftvifvalue", "suites/HostInterface.daduvuvi", "benches/hostinterface-v2.json", "-vif '" + vif + "'");
    const std::string field = "(" + std::to_string(LineOf(vif, "USB4_Max_Speed value")) +
                              "): the field USB4_Max_Speed has the value ";
    EXPECT_EQ(Count(run.output, vif + field + "\"fast\", which is not a number: it is read as 0\n"), 1u) << run.output;
    EXPECT_NE(run.output.find("USB4 Max Speed = Gen 2"), std::string::npos) << run.output;
    const std::optional<std::string> report = Report(run.output);
    ASSERT_TRUE(report) << run.output;
    const std::string init = Section(*report, "<DIV id='test-header'>Initialise the USB4 suite</DIV>");
    EXPECT_NE(init.find("<DIV class='warn_log'><DIV class='label'>WARNING</DIV><DIV class='content'>" + vif + field +
                        "&quot;fast&quot;, which is not a number: it is read as 0"),
              std::string::npos)
        << init;
}

// The bench keeps the analyzer computer's files on this computer's disk. When that disk refuses a
// trace, the run stops for the test computer as for its own record (the running test "Failed
// (Aborted)", the rest not run, exit 1) and no test is charged with an answer of the analyzer's.
TEST(SuiteRunTest, ABenchAnalyzerThatCannotKeepATraceStopsTheRunForTheTestComputer)
{
    // Room for the run's own files and the analyzer computer's (its first call writes them), not
    // for the traces.
    const benchtest::SmallTmpfs disk(128 * 1024);
    // Where no file system can be mounted, a limit on the size of the child's files stands in:
    // the traces of TD 12.006 are the first files beyond it.
    const std::string before =
        disk.Mounted() ? "TMPDIR='" + disk.Folder().string() + "'" : std::string("trap '' XFSZ; ulimit -f 2048;");
    const std::string reason = disk.Mounted() ? "No space left on device" : "File too large";
    const SuiteRun run = RunSuite("ftfullstore", "suites/HostInterface.daduvuvi", "benches/hostinterface-v2.json",
                                  "-vif vifs/usb4-host-interface-sample.xml", before);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::size_t said = run.output.find(
        "The test computer could not write the simulated analyzer's files: cannot write \"C:\\Users\\Public\\");
    ASSERT_NE(said, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(".usb): " + reason + "\n", said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" of the suite did not run.", said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Test suite Aborted!", said), std::string::npos) << run.output;
    for (const char* charged : {"API failed", "Failed to get trace from analyzer", "were not verified"})
        EXPECT_EQ(run.output.find(charged), std::string::npos) << charged << "\n" << run.output;
    const std::optional<std::string> report = Report(run.output);
    ASSERT_TRUE(report) << run.output;
    EXPECT_EQ(Count(*report, "<DIV class='test-fail'>Failed (Aborted)</DIV>"), 1u);
    EXPECT_EQ(Count(*report, "<DIV class='test-fail'>Failed</DIV>"), 0u);
    EXPECT_NE(report->find("'>aborted</A><BR>"), std::string::npos);
}

// A test whose type is misspelt runs as a plain function, as the warning says: the report's counts,
// its results line and its meta tags all leave it out, and its requirement failures are counted
// as failures, not as aborts.
TEST(SuiteRunTest, AMisspeltTestTypeLeavesTheTestOutOfEveryCountAndTag)
{
    const std::string suite =
        EditedCopy("suites/LogicalLayer.daduvuvi", "type=\"PassFailTest\" label=\"TD 4.005 ",
                   "type=\"PassFailTset\" label=\"TD 4.005 ");
    const SuiteRun run = RunSuite("fttypo", suite, "benches/router.sideband.registers_kept.json",
                                  "-vif vifs/usb4-sample.xml");
    EXPECT_NE(run.output.find("\": it runs as a plain function, which gets no verdict of its own, but its failures "
                              "count toward the suite's result."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("(USB4: 4.1.1.3.3.6)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("TEST SUITE SUMMARY:\n    [ Fails (6); Aborts (0); "), std::string::npos) << run.output;
    const std::optional<std::string> report = Report(run.output);
    ASSERT_TRUE(report) << run.output;
    const std::string countTag = "<META name='Test-Count' content='";
    const std::size_t at = report->find(countTag);
    ASSERT_NE(at, std::string::npos);
    const std::string count = report->substr(at + countTag.size(), report->find('\'', at + countTag.size()) -
                                                                        at - countTag.size());
    EXPECT_NE(report->find("TEST RESULTS:\n    [ Passed (" + count + "); Failed (0) ]"), std::string::npos) << count;
    EXPECT_EQ(std::to_string(Count(*report, "<META name='Test-Pass'") + Count(*report, "<META name='Test-Fail'")),
              count);
    EXPECT_EQ(report->find("content='TD 4.005"), std::string::npos);
    EXPECT_NE(report->find("<STRONG>RESULT</STRONG>: failed<BR>"), std::string::npos);
}

} // namespace
