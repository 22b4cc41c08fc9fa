// A chapter benchmark's run of a suite and its check against the suite's row, with a stand-in
// benchcmd (a script in a programs folder of the test's own) and a small expectations list.
#include "MatrixRowCheck.h"
#include "SuiteTiming.h"

#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kList = "benches/expectations/list.json";
constexpr const char* kSuite = "suites/S.daduvuvi";
constexpr const char* kBench = "benches/b.json";
constexpr const char* kWholeSuite = "<x:Function label=\"TD 1 (DFP)\"/><x:Function label=\"TD 2\"/>";
constexpr const char* kRow = R"({"suite": "suites/S.daduvuvi", "vendorList": "testdata/list.json", "rows": [
    {"bench": "benches/b.json", "result": "failed", "output": ["Said by the whole suite"],
     "tests": {"TD 1": {"verdict": "passed"}, "TD 2": {"verdict": "failed"}}}]})";

// The host alone, on the clock `timeScale` gives.
std::string HostBench(const char* timeScale)
{
    return std::string("{\"timeScale\": ") + timeScale +
           R"(, "host": {"hostInterfaces": [{"pci": "0000:00:0d.2", "rings": 12, "version": 2}],
               "hostRouter": {"name": "Host router", "version": 2, "usb4Ports": 2, "hostInterfaceAdapter": 5}}})";
}

// A report as the logger writes it, with the suite's result and each test's verdict.
std::string Report(const char* result, const std::vector<std::pair<const char*, bool>>& tests)
{
    std::string html = "<HEAD></HEAD><BODY><DIV id='suite-summary'><DIV><STRONG>RESULT</STRONG>: <A href='#a'>" +
                       std::string(result) + "</A>\n<BR></DIV><DIV id='suite-output'>";
    for (const auto& [label, passed] : tests)
        html += std::string("<DIV id='test-header'><A  name='a'>") + label + "</A><DIV class='" +
                (passed ? "test-pass'>Passed" : "test-fail'>Failed") + "</DIV></DIV><DIV class='test-details'></DIV>";
    return html + "</DIV></BODY>";
}

class SuiteTimingTest : public testing::Test
{
protected:
    SuiteTimingTest() : programs(benchtest::SandboxHome() / "programs")
    {
        for (const char* folder : {"benches/expectations", "suites", "testdata"})
            fs::create_directories(programs / folder);
        write(kList, kRow);
        write(kSuite, kWholeSuite);
        write("testdata/list.json", "{}");
    }
    ~SuiteTimingTest() override { fs::remove_all(programs); }

    void write(const char* below, const std::string& text) const
    {
        std::ofstream(programs / below, std::ios::trunc) << text;
    }
    // benchcmd's stand-in: a shell script run in the programs' folder.
    void standIn(const std::string& script) const
    {
        write("benchcmd", "#!/bin/sh\n" + script + "\n");
        fs::permissions(programs / "benchcmd", fs::perms::owner_all);
    }
    SuiteTiming timing(std::string suiteText = kWholeSuite) const
    {
        return SuiteTiming{kBench, nullptr, std::move(suiteText), "Passed (1); Failed (0)", "testdata/list.json"};
    }
    // What the row finds wrong with `made`, run as `held`.
    std::vector<std::string> heldToRow(const SuiteRun& made, const SuiteTiming& held) const
    {
        return MatrixRowCheck(programs, kList, kSuite, held)(made);
    }

    const fs::path programs;
};

// Without a check, a run passes when benchcmd exits with 0 and prints the passed line; a crash or
// a kill is named as such.
TEST_F(SuiteTimingTest, ARunWithoutACheckNamesWhyItDidNotPass)
{
    struct Case
    {
        const char* script;
        int exitStatus;
        std::vector<std::string> differences;
    };
    const Case cases[] = {
        {"echo 'Passed (1); Failed (0)'", 0, {}},
        {"echo 'Passed (0); Failed (1)'", 0, {"the console does not show \"Passed (1); Failed (0)\""}},
        {"echo 'Passed (1); Failed (0)'; exit 3", 3, {"benchcmd exited with 3"}},
        {"echo 'Passed (1); Failed (0)'; kill -KILL $$", 137, {"benchcmd was ended by signal 9 (Killed)"}},
    };
    for (const Case& c : cases) {
        standIn(c.script);
        const SuiteRun made = RunSuiteOnce(programs, timing(), 1000, false);
        EXPECT_EQ(made.exitStatus, c.exitStatus) << c.script;
        EXPECT_EQ(made.differences, c.differences) << c.script;
        EXPECT_EQ(made.seconds >= 0, c.differences.empty()) << c.script;
    }
}

// With a check, the check decides from the whole run: its exit status, console and report.
TEST_F(SuiteTimingTest, TheCheckSeesTheRunsExitStatusConsoleAndReport)
{
    write("report.html", "the report");
    standIn("echo \"Report saved to: $PWD/report.html\"; exit 1");
    SuiteTiming held = timing();
    SuiteRun seen;
    held.check = [&seen](const SuiteRun& made) {
        seen = made;
        return std::vector<std::string>{};
    };
    const SuiteRun made = RunSuiteOnce(programs, held, 1000, false);
    EXPECT_GE(made.seconds, 0) << "the check found nothing wrong";
    EXPECT_EQ(seen.exitStatus, 1);
    EXPECT_NE(seen.output.find("Report saved to: "), std::string::npos);
    EXPECT_EQ(seen.report, "the report");
}

// The stepped clock wins over every time scale: a stepped bench's runs take one scale, and its
// prescribed waits no wall time; a scaled bench's take two, the difference giving the waits.
TEST_F(SuiteTimingTest, ASteppedBenchRunsAtOneScale)
{
    struct Case
    {
        const char* timeScale;
        const char* starts; // each run's ZEL_TIME_SCALE, the verbose run's last
    };
    const Case cases[] = {
        {"\"stepped\"", "1000\n1000\n1000\n"},
        {"1000", "1000\n1000000\n1000\n1000000\n1000000\n"},
    };
    standIn("echo $ZEL_TIME_SCALE >> starts; echo 'Passed (1); Failed (0)'");
    for (const Case& c : cases) {
        write(kBench, HostBench(c.timeScale));
        fs::remove(programs / "starts");
        const SuiteFigures figures = MeasureSuite(programs, timing(), 2);
        std::ifstream starts(programs / "starts");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(starts), {}), c.starts) << c.timeScale;
        EXPECT_EQ(figures.stepped, std::string(c.timeScale) == "\"stepped\"") << c.timeScale;
        if (figures.stepped) {
            EXPECT_EQ(figures.waitsBench, 0.0);
            EXPECT_EQ(figures.wallFast, figures.wall);
        }
    }
}

TEST_F(SuiteTimingTest, TheRowJudgesTheExitStatusAndEachVerdict)
{
    SuiteRun made;
    made.exitStatus = 0;
    made.output = "Said by the whole suite";
    made.report = Report("failed", {{"TD 1", true}, {"TD 2", false}});
    EXPECT_EQ(heldToRow(made, timing()), std::vector<std::string>{});

    made.exitStatus = 1;
    made.report = Report("failed", {{"TD 1", false}, {"TD 2", false}});
    EXPECT_EQ(heldToRow(made, timing()),
              (std::vector<std::string>{"benchcmd exited with 1, expected 0", "TD 1: expected passed, got failed"}));
}

// A run of part of the suite meets the row's verdicts of the tests it runs; the row's console
// lines and suite result are the whole suite's.
TEST_F(SuiteTimingTest, ARunOfPartOfTheSuiteMeetsTheVerdictsOfItsTests)
{
    const SuiteTiming part = timing("<x:Function label=\"TD 1 (DFP)\"/>");
    SuiteRun made;
    made.exitStatus = 0;
    made.report = Report("passed", {{"TD 1", true}});
    EXPECT_EQ(heldToRow(made, part), std::vector<std::string>{});
    EXPECT_EQ(heldToRow(made, timing()),
              (std::vector<std::string>{"the console does not show \"Said by the whole suite\"",
                                        "suite result \"passed\", expected \"failed\"", "TD 2: did not run"}));

    made.exitStatus = 1;
    made.report = Report("failed", {{"TD 1", false}});
    EXPECT_EQ(heldToRow(made, part),
              (std::vector<std::string>{"benchcmd exited with 1, expected 0", "TD 1: expected passed, got failed"}));
}

TEST_F(SuiteTimingTest, ARowThatRunsOtherwiseIsRefused)
{
    SuiteTiming otherBench = timing();
    otherBench.bench = "benches/other.json";
    SuiteTiming noVendorList = timing();
    noVendorList.vendorList = nullptr;
    for (const SuiteTiming& held : {otherBench, noVendorList})
        EXPECT_THROW(MatrixRowCheck(programs, kList, kSuite, held), std::runtime_error) << held.bench;
}

} // namespace
