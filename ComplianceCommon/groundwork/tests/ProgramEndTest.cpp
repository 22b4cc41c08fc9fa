// Every way a program ends, with what it held: a child process stands for the program, its main
// thread busy as a run thread would be, its run's files held by its keeper. Whatever the way,
// nothing it held is left but what must stay (a report, a run's logs before its report, a lock
// another run took since, what a link names), no tool it started runs on, and where the end was
// not its own a line says how it ended.
#include "groundwork/ProgramEnd.h"

#include "groundwork/Clock.h"
#include "groundwork/SystemCommand.h"
#include "groundwork/TimeScale.h"
#include "ChildExit.h"
#include "ClosedTerminal.h"
#include "IgnoredAtStart.h"
#include "SandboxHome.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A run's files in a folder of the test's own: the run folder with its per-test logs, the lock,
// the bench's folder with a link out of it to a folder that is no part of it.
struct SRunFiles {
    fs::path root;
    fs::path runFolder;
    fs::path logs;
    fs::path lock;
    fs::path bench;
    fs::path outside;
    fs::path atOnce;  // written by the program's own last step before an end at once
    fs::path stopped; // written when a signal is taken as a stop request
    fs::path seen;    // what StopSignal() gave while the stop request's handler ran
    fs::path helper;  // the pid of a tool's helper it let go

    explicit SRunFiles(const std::string& name)
        : root(benchtest::SandboxHome() / "program-end" / name), runFolder(root / "2024-03-05 14-07-09"),
          logs(runFolder / "temp"), lock(root / "lock.txt"), bench(root / "benchsim-analyzer-1"),
          outside(root / "outside"), atOnce(root / "at-once"), stopped(root / "stopped"), seen(root / "seen"),
          helper(root / "helper.pid")
    {
        fs::remove_all(root); // what a run before in this process left
        fs::create_directories(logs);
        std::ofstream(logs / "Block.1.html") << "<p>";
        fs::create_directories(bench / "C");
        std::ofstream(bench / "trace.bin") << "trace";
        fs::create_directories(outside);
        std::ofstream(outside / "kept") << "kept";
        fs::create_directory_symlink(outside, bench / "C" / "outside");
    }
};

// Where the program is when the signals come.
enum class EMoment {
    BeforeTheRun,   // no run yet, no stop asked for
    InTheRun,       // a run whose stop the program asks for
    AfterTheReport, // its clean-up, after a report it wrote
    AfterMain,      // main has returned: a lab library's static object waits for its device
};

// What the program's main thread does meanwhile.
enum class EWork {
    Hangs,         // never ends on its own: a device that does not answer, a run that ignores a stop
    StopsOnItsOwn, // once asked to stop, its run writes its report, lets go what it holds and ends
    EndsWhenTold,  // ends on its own once the test says so, letting go what it holds
    Crashes,       // a test library's fault
};

// The code a program that ends on its own when told ends with.
constexpr int kOwnEnd = 7;

struct SProgramShape {
    EMoment moment = EMoment::BeforeTheRun;
    EWork work = EWork::Hangs;
    bool stopHandlerFails = false;
    bool toolLetsAHelperGo = false; // a tool the run started let a helper go, which runs on
    bool lockIsAnotherRuns = false; // another run has taken the lock since
    bool shortGrace = false;        // the grace at its least, as on a simulated bench: 1 s
};

// The program: installs its end, holds the run's files, gets to its moment and works; the test
// sends it signals and reads what it (and its keeper) said, to the end of its standard error.
class Program
{
public:
    Program(const SRunFiles& files, const SProgramShape& shape)
    {
        int ready[2];
        int told[2];
        int errors[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(told, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0) {
            benchtest::TakeAShellsSignals();
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (dup2(errors[1], STDERR_FILENO) < 0)
                _exit(2);
            if (shape.shortGrace)
                InstallTimeScale(1000);
            Run(files, shape, ready[1], told[0]);
        }
        close(ready[1]);
        close(told[0]);
        close(errors[1]);
        m_Told = told[1];
        m_Errors = errors[0];
        char go = 0;
        if (read(ready[0], &go, 1) != 1)
            m_Pid = -1;
        close(ready[0]);
    }
    ~Program()
    {
        if (m_Pid > 0)
            benchtest::ExitCodeWithinAMinute(m_Pid);
        close(m_Told);
        close(m_Errors);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_Pid; }
    // Sends `signal`; where the program goes on after it, returns once its signal thread has taken
    // it, so that the next is no signal of the same moment (two of one number would be one, and
    // the lower number would be taken first).
    void Send(int signal, bool last)
    {
        kill(m_Pid, signal);
        if (last || signal == SIGKILL)
            return;
        const Deadline patience(std::chrono::seconds(60));
        while (!benchtest::SignalTaken(m_Pid, signal) && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    void Tell()
    {
        const char go = 1;
        EXPECT_EQ(write(m_Told, &go, 1), 1);
    }
    // Its exit code once it has ended (-1 for a signal's), and what was said on its standard
    // error to the end: the keeper holds it until it has cleared what the program held.
    int Ended()
    {
        const int code = benchtest::ExitCodeWithinAMinute(m_Pid);
        m_Pid = -1;
        const Deadline patience(std::chrono::seconds(60));
        for (char block[4096]; !patience.expired();) {
            pollfd more{m_Errors, POLLIN, 100};
            if (poll(&more, 1, 100) <= 0)
                continue;
            const ssize_t got = read(m_Errors, block, sizeof block);
            if (got <= 0)
                break;
            m_Said.append(block, static_cast<std::size_t>(got));
        }
        return code;
    }
    const std::string& Said() const { return m_Said; }

private:
    [[noreturn]] static void Run(const SRunFiles& files, const SProgramShape& shape, int ready, int told)
    {
        std::optional<program_end::ProgramEnd> end;
        end.emplace([&files] { std::ofstream(files.atOnce) << "ended"; });
        std::ofstream(files.lock) << (shape.lockIsAnotherRuns ? 1 : getpid()) << "\nbenchcmd\n";
        program_end::Hold(program_end::EHeld::Lock, files.lock.string());
        program_end::Hold(program_end::EHeld::TemporaryFolder, files.bench.string());
        if (shape.toolLetsAHelperGo)
            oss_system(("sleep 600 & echo $! > '" + files.helper.string() + "'").c_str(), "", "");
        std::optional<program_end::StopOnFirstSignal> stop;
        if (shape.moment != EMoment::BeforeTheRun && shape.moment != EMoment::AfterMain) {
            program_end::Hold(program_end::EHeld::RunLogs, files.logs.string());
            program_end::RunBegins();
        }
        if (shape.moment == EMoment::InTheRun)
            stop.emplace([&files, &shape](int signal) {
                std::ofstream(files.seen) << program_end::StopSignal();
                std::ofstream(files.stopped) << signal;
                if (shape.stopHandlerFails)
                    throw std::runtime_error("no window to stop");
                return true;
            });
        if (shape.moment == EMoment::AfterTheReport)
            Report(files);
        if (shape.moment == EMoment::AfterMain)
            end.reset();
        const char go = 1;
        if (write(ready, &go, 1) != 1)
            _exit(2);
        switch (shape.work) {
        case EWork::Hangs:
            for (;;)
                Clock::real_sleep_for(std::chrono::milliseconds(10));
        case EWork::Crashes:
            raise(SIGSEGV);
            _exit(2);
        case EWork::StopsOnItsOwn:
            while (program_end::StopSignal() == 0)
                Clock::real_sleep_for(std::chrono::milliseconds(10));
            // As a front end's does, the request's end waits for its handler, still writing maybe.
            stop.reset();
            Report(files);
            LetGo(files);
            _exit(program_end::ExitCode(0));
        case EWork::EndsWhenTold: {
            char command = 0;
            [[maybe_unused]] const ssize_t got = read(told, &command, 1);
            LetGo(files);
            _exit(program_end::ExitCode(kOwnEnd));
        }
        }
        _exit(2);
    }
    // The run writes its report: its logs go.
    static void Report(const SRunFiles& files)
    {
        std::ofstream(files.runFolder / "report.html") << "<html>";
        program_end::Release(program_end::EHeld::RunLogs, files.logs.string());
        fs::remove_all(files.logs);
        program_end::RunEnded(true);
    }
    // What the program removes itself as it ends: the lock and the bench's folder.
    static void LetGo(const SRunFiles& files)
    {
        fs::remove(files.lock);
        program_end::Release(program_end::EHeld::Lock, files.lock.string());
        fs::remove_all(files.bench);
        program_end::Release(program_end::EHeld::TemporaryFolder, files.bench.string());
    }

    pid_t m_Pid = -1;
    int m_Told = -1;
    int m_Errors = -1;
    std::string m_Said;
};

// A process the test found by its pid file has ended: gone, or a zombie nobody reaped yet.
bool HasEnded(const fs::path& pidFile)
{
    const std::string text = FileText(pidFile);
    if (text.empty())
        return false;
    const std::string stat = FileText("/proc/" + std::to_string(std::stol(text)) + "/stat");
    const std::size_t name = stat.rfind(')');
    return stat.empty() || (name != std::string::npos && stat.compare(name, 4, ") Z ") == 0);
}

bool EndsWithin60s(const fs::path& pidFile)
{
    const Deadline patience(std::chrono::seconds(60));
    while (!HasEnded(pidFile) && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    return HasEnded(pidFile);
}

std::string Said(const char* text, int signal)
{
    std::string said = text;
    said.replace(said.find("%s"), 2, strsignal(signal));
    return said;
}

TEST(ProgramEnd, EveryWayToEndLeavesNothingButWhatMustStay)
{
    constexpr const char* kAtOnce = "The program was ended at once, by a signal (%s).\n";
    constexpr const char* kSecond = "The program was ended at once, by a second signal (%s).\n";
    constexpr const char* kSecondAfterReport =
        "The program was ended after its report, by a second signal (%s); the report stays as written.\n";
    constexpr const char* kGraceAfterReport = "The program was ended after its report: it had not ended 1 s after a "
                                              "signal (%s); the report stays as written.\n";
    constexpr const char* kGrace = "The program was ended: it had not ended 1 s after a signal (%s).\n";
    constexpr const char* kKilled = "The program was killed by a signal (%s) before its run's report.\n";
    constexpr const char* kCrashed = "The program crashed (%s) before its run's report.\n";
    const struct {
        const char* name;
        SProgramShape shape;
        std::vector<int> sent; // each dealt with before the next
        int exitCode;          // -1: a signal's
        const char* said;      // with the name of the last signal sent (or of the crash), or null for nothing
        bool lockStays = false;
    } rows[] = {
        {"Ctrl-C before the run", {}, {SIGINT}, 128 + SIGINT, kAtOnce},
        {"a kill before the run", {}, {SIGTERM}, 128 + SIGTERM, kAtOnce},
        {"a closed terminal before the run", {}, {SIGHUP}, 128 + SIGHUP, kAtOnce},
        {"Ctrl-\\ before the run", {}, {SIGQUIT}, 128 + SIGQUIT, kAtOnce},
        {"a stop the run heeds", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {SIGTERM}, 128 + SIGTERM, nullptr},
        {"a second signal in the run", {EMoment::InTheRun}, {SIGINT, SIGTERM}, 128 + SIGTERM, kSecond},
        {"hang-ups after a stop ask nothing", {EMoment::InTheRun}, {SIGINT, SIGHUP, SIGHUP, SIGTERM}, 128 + SIGTERM,
         kSecond},
        {"a closed terminal's two hang-ups, then a kill", {EMoment::InTheRun}, {SIGHUP, SIGHUP, SIGTERM}, 128 + SIGTERM,
         kSecond},
        {"a stop handler that fails", {EMoment::InTheRun, EWork::Hangs, true}, {SIGTERM}, 128 + SIGTERM, kAtOnce},
        {"a kill no program takes, in the run", {EMoment::InTheRun, EWork::Hangs, false, true}, {SIGKILL}, -1, kKilled},
        {"a crash in the run", {EMoment::InTheRun, EWork::Crashes}, {}, -1, kCrashed},
        {"after the report, Ctrl-C, then its own end", {EMoment::AfterTheReport, EWork::EndsWhenTold, false, true},
         {SIGINT}, kOwnEnd, nullptr},
        {"after the report, a closed terminal, then its own end", {EMoment::AfterTheReport, EWork::EndsWhenTold},
         {SIGHUP, SIGHUP}, kOwnEnd, nullptr},
        {"after the report, one SIGTERM, and no end", {.moment = EMoment::AfterTheReport, .shortGrace = true},
         {SIGTERM}, 128 + SIGTERM, kGraceAfterReport},
        {"after the report, a closed terminal, and no end", {.moment = EMoment::AfterTheReport, .shortGrace = true},
         {SIGHUP, SIGHUP}, 128 + SIGHUP, kGraceAfterReport},
        {"after the report, Ctrl-C, then a kill", {EMoment::AfterTheReport}, {SIGINT, SIGTERM}, 128 + SIGTERM,
         kSecondAfterReport},
        {"after main, Ctrl-C, and no end", {.moment = EMoment::AfterMain, .shortGrace = true}, {SIGINT}, 128 + SIGINT,
         kGrace},
        {"after main, Ctrl-C twice", {EMoment::AfterMain}, {SIGINT, SIGINT}, 128 + SIGINT, kSecond},
        {"a kill, a lock another run has taken since", {EMoment::InTheRun, EWork::Hangs, false, false, true},
         {SIGKILL}, -1, kKilled, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        Program program(files, row.shape);
        ASSERT_GT(program.Pid(), 0);
        for (std::size_t at = 0; at < row.sent.size(); ++at)
            program.Send(row.sent[at], at + 1 == row.sent.size() && row.shape.work == EWork::Hangs);
        if (row.shape.work == EWork::EndsWhenTold)
            program.Tell();
        EXPECT_EQ(program.Ended(), row.exitCode);
        const bool run = row.shape.moment == EMoment::InTheRun;
        const bool ownEnd = row.said == nullptr;
        const int named = row.sent.empty() ? SIGSEGV : row.sent.back();
        std::string said = row.said != nullptr ? Said(row.said, named) : std::string();
        // A run's logs before its report stay, named.
        if (run && !ownEnd)
            said += "The test logs of this run are kept in: " + files.logs.string() + "\n";
        EXPECT_EQ(program.Said(), said);
        const bool reported = row.shape.moment == EMoment::AfterTheReport || row.shape.work == EWork::StopsOnItsOwn;
        EXPECT_EQ(fs::exists(files.runFolder / "report.html"), reported);
        EXPECT_EQ(fs::exists(files.logs / "Block.1.html"), !reported);
        // Before each end the program decided itself.
        EXPECT_EQ(fs::exists(files.atOnce), !ownEnd && row.exitCode != -1);
        EXPECT_EQ(fs::exists(files.lock), row.lockStays);
        EXPECT_FALSE(fs::exists(files.bench));
        EXPECT_EQ(FileText(files.outside / "kept"), "kept");
        if (row.shape.toolLetsAHelperGo) {
            EXPECT_TRUE(EndsWithin60s(files.helper)) << "the tool's helper runs on";
        }
        if (row.shape.moment == EMoment::InTheRun && !row.sent.empty() && row.sent.front() != SIGKILL) {
            EXPECT_EQ(FileText(files.stopped), std::to_string(row.sent.front())) << "the first signal was no stop";
        }
    }
}

// What waits for a signal (a prompt) sees it only once its stop request's handler has run: a
// prompt that closed before would let the run go on to the suite's end, which refuses the abort
// the handler then asks for, and the operator's Ctrl-C would be lost.
TEST(ProgramEnd, TheSignalIsSeenOnlyOnceItsStopHandlerHasRun)
{
    const SRunFiles files("seen after the handler");
    Program program(files, {EMoment::InTheRun, EWork::StopsOnItsOwn});
    ASSERT_GT(program.Pid(), 0);
    program.Send(SIGINT, true);
    EXPECT_EQ(program.Ended(), 128 + SIGINT);
    EXPECT_EQ(FileText(files.stopped), std::to_string(SIGINT));
    EXPECT_EQ(FileText(files.seen), "0") << "the signal was seen before its handler ran";
}

// A hang-up ignored when the program starts (nohup) stays ignored; Ctrl-C, Ctrl-\ and a kill end
// the program however they stood at its start.
TEST(ProgramEnd, AHangUpIgnoredAtStartStaysIgnored)
{
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(ignored));
        const SRunFiles files(std::string("ignored ") + strsignal(ignored));
        std::optional<Program> program;
        {
            const benchtest::IgnoredAtStart atStart(ignored);
            program.emplace(files, SProgramShape{});
        }
        ASSERT_GT(program->Pid(), 0);
        kill(program->Pid(), ignored);
        if (ignored == SIGHUP) {
            EXPECT_FALSE(benchtest::SignalWaiting(program->Pid(), SIGHUP)) << "ignored, not held for the signal thread";
            kill(program->Pid(), SIGTERM);
        }
        const int ending = ignored == SIGHUP ? SIGTERM : ignored;
        EXPECT_EQ(program->Ended(), 128 + ending);
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

} // namespace
