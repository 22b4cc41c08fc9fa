// benchcmd ended every way a lab ends it, at the moment each is met: whatever the way, within a
// few seconds nothing the run made is left (the lock, the bench's folders in the temporary folder,
// a tool and what it let go), a report said saved stays, and a run that ended before its report
// keeps its per-test logs, named on standard error with how the program ended.
#include "ClosedTerminal.h"
#include "NoCoreFiles.h"
#include "ProgramProcess.h"
#include "RunFiles.h"
#include "SandboxApps.h"
#include "SandboxHome.h"
#include "ScopedEnvironment.h"
#include "ShellSignals.h"
#include "TerminalSession.h"

#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;
using namespace benchcmdtest;

constexpr const char* kKilled = "The program was killed by a signal (Killed) before its run's report.";
// A sanitizer takes the crash itself and ends the program with 1.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ENDING_UNDER_A_SANITIZER
#endif
#endif
#ifdef ENDING_UNDER_A_SANITIZER
constexpr const char* kCrashed = "The program ended with 1 before its run's report.";
constexpr int kCrashExit = 1;
#else
constexpr const char* kCrashed = "The program crashed (Segmentation fault) before its run's report.";
constexpr int kCrashExit = 128 + SIGSEGV;
#endif
constexpr const char* kSecond = "The program was ended at once, by a second signal (Interrupt).";
constexpr const char* kSecondAfterTheReport =
    "The program was ended after its report, by a second signal (Interrupt); the report stays as written.";
constexpr const char* kGraceAfterTheReport =
    "The program was ended after its report: it had not ended 1 s after a signal (Terminated); the report stays as "
    "written.";
// What the run says where its record could not be written: never for a folder the program had
// removed itself.
constexpr const char* kRecordFailed = "The test computer could not write this run's record";

struct SWayToEnd {
    const char* name;
    const char* suite;
    const char* moment;   // what the run says once at it
    std::vector<int> sent; // each taken before the next
    bool removalsHang;    // the reports' share does not answer removals: a share whose server went away
    int exitCode;         // -1: a signal's
    const char* said;     // how the program ended, on standard error; null for its own end
    bool reported;        // a report stays; else the run's per-test logs stay, named
    bool tool;            // a tool, or what it let go, ran on at the moment
};

bool Appears(const fs::path& file)
{
    const Deadline patience(std::chrono::seconds(60));
    while (!fs::exists(file) && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    return fs::exists(file);
}

// The process whose pid `file` holds has ended: gone, or a zombie nobody reaped yet.
bool HasEnded(const fs::path& file)
{
    const std::string text = FileText(file.string());
    return !text.empty() && benchtest::EndsWithinAMinute(static_cast<pid_t>(std::stol(text)));
}

TEST(EndingTest, EveryWayToEndLeavesNothingTheRunMadeAndKeepsWhatIsSaid)
{
    const SWayToEnd rows[] = {
        {"Ctrl-\\ in a test", "Interrupted.daduvuvi", "Waiting for the abort.", {SIGQUIT}, false, 128 + SIGQUIT,
         nullptr, true, false},
        {"a kill no program takes, in a test", "Interrupted.daduvuvi", "Waiting for the abort.", {SIGKILL}, false, 128 + SIGKILL,
         kKilled, false, false},
        {"a crash of the test library", "Crashing.daduvuvi", "The test library crashes.", {}, false, kCrashExit, kCrashed,
         false, false},
        {"a second Ctrl-C while a tool shrugs off the stop", "ToolShrugsOffTheStop.daduvuvi", "", {SIGINT, SIGINT},
         false, 128 + SIGINT, kSecond, false, true},
        {"Ctrl-C after a tool let a helper go", "ToolLetsAHelperGo.daduvuvi", "Waiting for the abort.", {SIGINT}, false,
         128 + SIGINT, nullptr, true, true},
        {"a kill after a tool let a helper go", "ToolLetsAHelperGo.daduvuvi", "Waiting for the abort.", {SIGKILL},
         false, 128 + SIGKILL, kKilled, false, true},
        {"a removal that never returns, then Ctrl-C twice", "Passing.daduvuvi", "", {SIGINT, SIGINT}, true,
         128 + SIGINT, kSecondAfterTheReport, true, false},
        {"a removal that never returns, then one SIGTERM", "Passing.daduvuvi", "", {SIGTERM}, true, 128 + SIGTERM,
         kGraceAfterTheReport, true, false},
    };
    const std::string folder = ProgramFolder();
    const benchtest::NoCoreFiles noCoreFiles;
    int index = 0;
    for (const SWayToEnd& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string app = "ending" + std::to_string(++index);
        RegisterApp(app);
        const fs::path scratch = benchtest::SandboxHome() / app;
        fs::remove_all(scratch); // an earlier run's
        const fs::path temp = scratch / "temp";
        fs::create_directories(temp);
        const fs::path toolPid = scratch / "tool.pid";
        const fs::path hung = scratch / "removals-hang";
        const fs::path released = scratch / "released";
        // The bench's folders go to a temporary folder of the test's own; its clock is faster,
        // which leaves the grace its least, 1 s.
        const ScopedEnvironment tempDir("TMPDIR", temp.string());
        const ScopedEnvironment bench("ZEL_BENCH", ProgramFolder() + "/benches/analyzer.json");
        const ScopedEnvironment pid("FIXTURE_PID", toolPid.string());
        const fs::path go = scratch / "go";
        const ScopedEnvironment crashWhenTold("FIXTURE_GO", go.string());
        std::optional<ScopedEnvironment> preload;
        std::optional<ScopedEnvironment> below;
        std::optional<ScopedEnvironment> release;
        std::optional<ScopedEnvironment> mark;
        if (row.removalsHang) {
            preload.emplace("LD_PRELOAD", HUNG_REMOVALS);
            below.emplace("HUNG_REMOVALS_BELOW", ReportsFolder(app).string());
            release.emplace("HUNG_REMOVALS_RELEASE", released.string());
            mark.emplace("HUNG_REMOVALS_MARK", hung.string());
        }
        TerminalSession session(folder + "/benchcmd", {"-app", app, "-ts", TestSuite(row.suite)}, folder);
        preload.reset();
        ASSERT_TRUE(session.WaitFor(row.moment)) << session.Output();
        if (row.tool) {
            ASSERT_TRUE(Appears(toolPid)) << session.Output();
        }
        if (row.removalsHang) {
            ASSERT_TRUE(Appears(hung)) << session.Output();
        }
        ASSERT_TRUE(HasAnything(temp)) << "the bench has made nothing";
        std::ofstream(go) << "go";
        for (std::size_t at = 0; at < row.sent.size(); ++at) {
            // A kill no program takes is the program's; a signal goes to the process that was started.
            if (row.sent[at] == SIGKILL)
                kill(benchtest::ProgramOf(session.ProcessId()), SIGKILL);
            else
                session.Signal(row.sent[at]);
            const Deadline patience(std::chrono::seconds(60));
            while (at + 1 < row.sent.size() && !benchtest::PassedOnAndTaken(session.ProcessId(), row.sent[at]) &&
                   !patience.expired())
                Clock::real_sleep_for(std::chrono::milliseconds(1));
        }
        // Ended whatever the disk does: a removal still hangs.
        EXPECT_EQ(session.ExitCode(), row.exitCode) << session.Output();
        if (row.removalsHang)
            std::ofstream(released) << "released";
        session.Finish();
        const std::string& output = session.Output();
        if (row.said != nullptr) {
            EXPECT_NE(output.find(row.said), std::string::npos) << output;
        }
        EXPECT_EQ(output.find(kRecordFailed), std::string::npos) << output;
        if (row.reported) {
            EXPECT_FALSE(ReportIn(app).empty()) << output;
            EXPECT_EQ(output.find("The test logs of this run are kept in: "), std::string::npos) << output;
        } else {
            EXPECT_TRUE(ReportIn(app).empty()) << output;
            ExpectTheLogsKeptAndNamed(output, ReportsFolder(app));
        }
        EXPECT_FALSE(fs::exists(LockFile()));
        EXPECT_FALSE(HasAnything(temp)) << "the bench's folders are left";
        if (row.tool) {
            EXPECT_TRUE(HasEnded(toolPid)) << "what the tool started runs on";
        }
    }
}

} // namespace
