// Every way a program ends, with what it held: a child process of the test stands for the process a
// shell starts, which becomes the program's keeper and forks the program, its main thread busy as a
// run thread would be. Whatever the way, once the process the test started has ended nothing the
// program held is left but what must stay (a report, a run's logs before its report, a lock another
// run took since, what a link names), no tool it started runs on, every line is said, and where
// the end was not the program's own a line says how it ended.
#include "groundwork/ProgramEnd.h"

#include "groundwork/Clock.h"
#include "groundwork/SystemCommand.h"
#include "groundwork/TimeScale.h"
#include "ChildExit.h"
#include "ClosedTerminal.h"
#include "IgnoredAtStart.h"
#include "ProcessMoments.h"
#include "ProgramProcess.h"
#include "SandboxHome.h"
#include "ShellSignals.h"

#include <QLockFile>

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
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A run's files in a folder of the test's own: the run folder with its per-test logs, the lock,
// the bench's folder with a link out of it to a folder that is no part of it, and the temporary
// folder the program runs with (where the records of the account's runs go).
struct SRunFiles {
    fs::path root;
    fs::path runFolder;
    fs::path logs;
    fs::path lock;
    fs::path bench;
    fs::path outside;
    fs::path temporary;
    fs::path atOnce;  // written by the program's own last step before an end at once
    fs::path stopped; // written when a signal is taken as a stop request
    fs::path seen;    // what StopSignal() gave while the stop request's handler ran
    fs::path helper;  // the pid of a tool's helper it let go
    fs::path tool;    // the pid of a tool that ended at once
    fs::path settled; // written once a run's end is settled, after its report

    explicit SRunFiles(const std::string& name)
        : root(benchtest::SandboxHome() / "program-end" / name), runFolder(root / "2024-03-05 14-07-09"),
          logs(runFolder / "temp"), lock(root / "lock.txt"), bench(root / "benchsim-analyzer-1"),
          outside(root / "outside"), temporary(root / "tmp"), atOnce(root / "at-once"), stopped(root / "stopped"),
          seen(root / "seen"), helper(root / "helper.pid"), tool(root / "tool.pid"),
          settled(root / "settled")
    {
        fs::remove_all(root); // what a run before in this process left
        fs::create_directories(logs);
        std::ofstream(logs / "Block.1.html") << "<p>";
        fs::create_directories(bench / "C");
        std::ofstream(bench / "trace.bin") << "trace";
        fs::create_directories(outside);
        std::ofstream(outside / "kept") << "kept";
        fs::create_directory_symlink(outside, bench / "C" / "outside");
        fs::create_directories(temporary);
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
    Hangs,          // never ends on its own: a device that does not answer, a run that ignores a stop
    StopsOnItsOwn,  // once asked to stop, its run writes its report, lets go what it holds and ends
    StopsThenHangs, // once asked to stop, its run writes its report; its clean-up then never ends
    EndsWhenTold,   // ends on its own once the test says so, letting go what it holds
    Crashes,        // a test library's fault
    BreaksItsPipe,  // writes to a pipe nobody reads any more (| head)
};

// What a tool the run started left.
enum class ETool {
    None,
    LetsAHelperGo, // a helper in the tool's group, which runs on
    LetsADaemonGo, // a helper in a session of its own, which runs on
};

// The code a program that ends on its own when told ends with.
constexpr int kOwnEnd = 7;

struct SProgramShape {
    EMoment moment = EMoment::BeforeTheRun;
    EWork work = EWork::Hangs;
    bool stopHandlerFails = false;
    ETool tool = ETool::None;
    bool lockIsAnotherRuns = false; // another run has taken the lock since
    bool shortGrace = false;        // the grace at its least, as on a simulated bench: 1 s
};

// Who a signal goes to.
enum class ETo {
    Parent,  // the process the shell started (kill of the pid it knows, timeout, a service manager)
    Program, // the program itself (kill of the pid pgrep lists)
    Job,     // the whole job (the terminal, a shell's kill of its job)
};

struct SSent {
    int signal = 0;
    ETo to = ETo::Parent;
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
            // A job of its own, as a shell starts one.
            setpgid(0, 0);
            benchtest::TakeAShellsSignals();
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (dup2(errors[1], STDERR_FILENO) < 0)
                _exit(2);
            setenv("TMPDIR", files.temporary.c_str(), 1);
            if (shape.shortGrace)
                InstallTimeScale(1000);
            Run(files, shape, ready[1], told[0]);
        }
        setpgid(m_Pid, m_Pid);
        close(ready[1]);
        close(told[0]);
        close(errors[1]);
        m_Told = told[1];
        m_Errors = errors[0];
        // The program says its pid once it is at its moment.
        if (read(ready[0], &m_Program, sizeof m_Program) != static_cast<ssize_t>(sizeof m_Program))
            m_Pid = -1;
        close(ready[0]);
    }
    ~Program()
    {
        if (m_Pid > 0)
            benchtest::ExitCodeWithinAMinute(m_Pid);
        if (m_Program > 0)
            kill(m_Program, SIGKILL);
        close(m_Told);
        close(m_Errors);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The process started (the keeper), and the program it forked.
    pid_t Pid() const { return m_Pid; }
    pid_t ProgramPid() const { return m_Program; }
    // Sends the signal; where the program goes on after it, returns once the program's signal
    // thread has taken it, so that the next is no signal of the same moment (two of one number would
    // be one, and the lower number would be taken first).
    void Send(const SSent& sent, bool last)
    {
        const pid_t to = sent.to == ETo::Parent ? m_Pid : sent.to == ETo::Program ? m_Program : -m_Pid;
        kill(to, sent.signal);
        if (last || sent.signal == SIGKILL)
            return;
        const Deadline patience(std::chrono::seconds(60));
        const auto taken = [&] {
            return sent.to == ETo::Program ? benchtest::SignalTaken(m_Program, sent.signal)
                                           : benchtest::PassedOnAndTaken(m_Pid, sent.signal);
        };
        while (!taken() && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    // Sends the signals all at one moment: to a stopped job, which then goes on.
    void SendTogether(const std::vector<SSent>& sent)
    {
        kill(-m_Pid, SIGSTOP);
        const Deadline patience(std::chrono::seconds(60));
        while (!(benchtest::ProcessStopped(m_Pid) && benchtest::ProcessStopped(m_Program)) && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(1));
        for (const SSent& one : sent)
            kill(one.to == ETo::Parent ? m_Pid : one.to == ETo::Program ? m_Program : -m_Pid, one.signal);
        kill(-m_Pid, SIGCONT);
    }
    void Tell()
    {
        const char go = 1;
        EXPECT_EQ(write(m_Told, &go, 1), 1);
    }
    // Its exit code once it has ended (-1 for a signal's), and what was said on its standard error
    // to the end. Once the process started has ended, nothing else holds standard error, unless
    // `keeperKilled`: then the program goes on alone, to its own end.
    int Ended(bool keeperKilled = false)
    {
        const int code = benchtest::ExitCodeWithinAMinute(m_Pid);
        m_Pid = -1;
        const Deadline patience(std::chrono::seconds(60));
        for (char block[4096]; !patience.expired();) {
            pollfd more{m_Errors, POLLIN, 0};
            const int ready = poll(&more, 1, keeperKilled ? 100 : 0);
            if (ready == 0 && !keeperKilled) {
                m_HeldAfterTheEnd = true;
                keeperKilled = true;
                continue;
            }
            if (ready <= 0)
                continue;
            const ssize_t got = read(m_Errors, block, sizeof block);
            if (got <= 0)
                break;
            m_Said.append(block, static_cast<std::size_t>(got));
        }
        m_Program = -1;
        return code;
    }
    const std::string& Said() const { return m_Said; }
    // Something of the run still held its standard error once the process started had ended.
    bool HeldAfterTheEnd() const { return m_HeldAfterTheEnd; }

private:
    [[noreturn]] static void Run(const SRunFiles& files, const SProgramShape& shape, int ready, int told)
    {
        std::optional<program_end::ProgramEnd> end;
        end.emplace([&files] { std::ofstream(files.atOnce) << "ended"; });
        std::ofstream(files.lock) << (shape.lockIsAnotherRuns ? 1 : getpid()) << "\nbenchcmd\n";
        program_end::Hold(program_end::EHeld::Lock, files.lock.string());
        program_end::Hold(program_end::EHeld::TemporaryFolder, files.bench.string());
        if (shape.tool == ETool::LetsAHelperGo)
            oss_system(("sleep 600 & echo $! > '" + files.helper.string() + "'").c_str(), "", "");
        if (shape.tool == ETool::LetsADaemonGo)
            oss_system(("setsid sh -c 'echo $$ > \"" + files.helper.string() + "\"; exec sleep 600' &").c_str(), "", "");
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
        if (shape.tool == ETool::LetsADaemonGo)
            while (FileText(files.helper).empty())
                Clock::real_sleep_for(std::chrono::milliseconds(1));
        const pid_t self = getpid();
        if (write(ready, &self, sizeof self) != static_cast<ssize_t>(sizeof self))
            _exit(2);
        switch (shape.work) {
        case EWork::Hangs:
            Hang();
        case EWork::Crashes:
            raise(SIGSEGV);
            _exit(2);
        case EWork::BreaksItsPipe: {
            std::signal(SIGPIPE, SIG_DFL);
            int pipe[2];
            if (pipe2(pipe, O_CLOEXEC) != 0)
                _exit(2);
            close(pipe[0]);
            [[maybe_unused]] const ssize_t written = write(pipe[1], "x", 1);
            _exit(2);
        }
        case EWork::StopsOnItsOwn:
        case EWork::StopsThenHangs:
            while (program_end::StopSignal() == 0)
                Clock::real_sleep_for(std::chrono::milliseconds(10));
            // As a front end's does, the request's end waits for its handler, still writing maybe.
            stop.reset();
            Report(files);
            if (shape.work == EWork::StopsThenHangs)
                Hang();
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
    [[noreturn]] static void Hang()
    {
        for (;;)
            Clock::real_sleep_for(std::chrono::milliseconds(10));
    }
    // The run writes its report: its logs go.
    static void Report(const SRunFiles& files)
    {
        std::ofstream(files.runFolder / "report.html") << "<html>";
        program_end::Release(program_end::EHeld::RunLogs, files.logs.string());
        fs::remove_all(files.logs);
        program_end::RunEnded(true);
        std::ofstream(files.settled) << "settled";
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
    pid_t m_Program = -1;
    int m_Told = -1;
    int m_Errors = -1;
    std::string m_Said;
    bool m_HeldAfterTheEnd = false;
};

// A process the test found by its pid file has ended: gone, or a zombie nobody reaped yet.
bool HasEnded(const fs::path& pidFile)
{
    const std::string text = FileText(pidFile);
    return !text.empty() && benchtest::EndsWithinAMinute(static_cast<pid_t>(std::stol(text)));
}

std::string Said(const char* text, int signal)
{
    std::string said = text;
    if (const std::size_t at = said.find("%s"); at != std::string::npos)
        said.replace(at, 2, strsignal(signal));
    return said;
}

// What the next start of a program says in the temporary folder `temporary`, once it has ended.
std::string SaidByANextStart(const fs::path& temporary)
{
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t next = fork();
    if (next == 0) {
        benchtest::TakeAShellsSignals();
        setenv("TMPDIR", temporary.c_str(), 1);
        if (dup2(errors[1], STDERR_FILENO) < 0)
            _exit(2);
        { const program_end::ProgramEnd end; }
        _exit(0);
    }
    close(errors[1]);
    EXPECT_EQ(benchtest::ExitCodeWithinAMinute(next), 0);
    std::string said;
    for (char block[4096]; const ssize_t got = read(errors[0], block, sizeof block);) {
        if (got < 0)
            break;
        said.append(block, static_cast<std::size_t>(got));
    }
    close(errors[0]);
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
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENDING_UNDER_A_SANITIZER "1"
#elif __has_feature(thread_sanitizer)
#define ENDING_UNDER_A_SANITIZER "66"
#endif
#endif
#ifdef ENDING_UNDER_A_SANITIZER
    // A sanitizer takes the crash itself, says so first and ends the program with its own code.
    constexpr const char* kCrashed = "The program ended with " ENDING_UNDER_A_SANITIZER " before its run's report.\n";
    const int kCrashExit = std::stoi(ENDING_UNDER_A_SANITIZER);
    constexpr bool kSanitizerSpeaks = true;
#else
    constexpr bool kSanitizerSpeaks = false;
    constexpr const char* kCrashed = "The program crashed (%s) before its run's report.\n";
    constexpr int kCrashExit = 128 + SIGSEGV;
#endif
    constexpr int kKilledExit = 128 + SIGKILL;
    const SSent kHangUpToTheJob{SIGHUP, ETo::Job};
    const struct {
        const char* name;
        SProgramShape shape;
        std::vector<SSent> sent; // each taken before the next, unless `together`
        int exitCode;            // of the process started; -1: a signal's
        const char* said;        // with the name of the last signal sent (or of the crash); null for nothing
        bool together = false;   // sent at one moment
        bool lockStays = false;
        bool benchStays = false; // until the next start
        bool reported = false;   // a report stays; else, for a run, its logs
    } rows[] = {
        {"Ctrl-C before the run", {}, {{SIGINT}}, 128 + SIGINT, kAtOnce},
        {"a kill before the run", {}, {{SIGTERM}}, 128 + SIGTERM, kAtOnce},
        {"a closed terminal before the run", {}, {kHangUpToTheJob}, 128 + SIGHUP, kAtOnce},
        {"Ctrl-\\ before the run", {}, {{SIGQUIT, ETo::Job}}, 128 + SIGQUIT, kAtOnce},
        {"a broken pipe", {.work = EWork::BreaksItsPipe}, {}, 128 + SIGPIPE, nullptr},
        {"a stop the run heeds", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGTERM}}, 128 + SIGTERM, nullptr, false,
         false, false, true},
        {"a stop sent to the program itself", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGTERM, ETo::Program}},
         128 + SIGTERM, nullptr, false, false, false, true},
        {"a stop sent to the job", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGTERM, ETo::Job}}, 128 + SIGTERM,
         nullptr, false, false, false, true},
        {"timeout's SIGTERM to the parent and to the job", {EMoment::InTheRun, EWork::StopsOnItsOwn},
         {{SIGTERM}, {SIGTERM, ETo::Job}}, 128 + SIGTERM, nullptr, true, false, false, true},
        {"a hang-up with Ctrl-C", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGHUP, ETo::Job}, {SIGINT, ETo::Job}},
         128 + SIGINT, nullptr, true, false, false, true},
        {"a hang-up with Ctrl-\\", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGHUP, ETo::Job}, {SIGQUIT, ETo::Job}},
         128 + SIGQUIT, nullptr, true, false, false, true},
        {"a stopped job's SIGHUP and SIGTERM", {EMoment::InTheRun, EWork::StopsOnItsOwn},
         {{SIGHUP, ETo::Job}, {SIGTERM, ETo::Job}}, 128 + SIGTERM, nullptr, true, false, false, true},
        {"a second signal in the run", {EMoment::InTheRun}, {{SIGINT}, {SIGTERM}}, 128 + SIGTERM, kSecond},
        {"hang-ups after a stop ask nothing", {EMoment::InTheRun}, {{SIGINT}, kHangUpToTheJob, kHangUpToTheJob, {SIGTERM}},
         128 + SIGTERM, kSecond},
        {"a closed terminal's two hang-ups, then two kills", {EMoment::InTheRun},
         {kHangUpToTheJob, kHangUpToTheJob, {SIGTERM}, {SIGTERM}}, 128 + SIGTERM, kSecond},
        {"a stop handler that fails", {EMoment::InTheRun, EWork::Hangs, true}, {{SIGTERM}}, 128 + SIGTERM, kAtOnce},
        {"a kill no program takes, in the run", {EMoment::InTheRun, EWork::Hangs, false, ETool::LetsAHelperGo},
         {{SIGKILL, ETo::Program}}, kKilledExit, kKilled},
        {"a kill, after a tool let a daemon go", {EMoment::InTheRun, EWork::Hangs, false, ETool::LetsADaemonGo},
         {{SIGKILL, ETo::Program}}, kKilledExit, kKilled},
        {"a stop, after a tool let a daemon go", {EMoment::InTheRun, EWork::StopsOnItsOwn, false, ETool::LetsADaemonGo},
         {{SIGINT}}, 128 + SIGINT, nullptr, false, false, false, true},
        {"a crash in the run", {EMoment::InTheRun, EWork::Crashes}, {}, kCrashExit, kCrashed},
        {"the parent killed, in the run", {EMoment::InTheRun, EWork::StopsOnItsOwn}, {{SIGKILL, ETo::Parent}}, -1,
         nullptr, false, false, false, true},
        {"the program and its parent killed", {EMoment::InTheRun}, {{SIGKILL, ETo::Job}}, -1, nullptr, false, true,
         true},
        {"a second signal after a stopped run's report", {EMoment::InTheRun, EWork::StopsThenHangs},
         {{SIGINT}, {SIGINT}}, 128 + SIGINT, kSecondAfterReport, false, false, false, true},
        {"a stopped run's report, and no end", {EMoment::InTheRun, EWork::StopsThenHangs, false, ETool::None, false, true},
         {{SIGTERM}}, 128 + SIGTERM, kGraceAfterReport, false, false, false, true},
        {"after the report, Ctrl-C, then its own end", {EMoment::AfterTheReport, EWork::EndsWhenTold, false, ETool::LetsAHelperGo},
         {{SIGINT, ETo::Job}}, kOwnEnd, nullptr, false, false, false, true},
        {"after the report, a closed terminal, then its own end", {EMoment::AfterTheReport, EWork::EndsWhenTold},
         {kHangUpToTheJob, kHangUpToTheJob}, kOwnEnd, nullptr, false, false, false, true},
        {"after the report, a hang-up and its shell's SIGTERM, then its own end",
         {EMoment::AfterTheReport, EWork::EndsWhenTold}, {kHangUpToTheJob, {SIGTERM, ETo::Job}}, kOwnEnd, nullptr, false,
         false, false, true},
        {"after the report, one SIGTERM, and no end", {.moment = EMoment::AfterTheReport, .shortGrace = true},
         {{SIGTERM}}, 128 + SIGTERM, kGraceAfterReport, false, false, false, true},
        {"after the report, a closed terminal, and no end", {.moment = EMoment::AfterTheReport, .shortGrace = true},
         {kHangUpToTheJob, kHangUpToTheJob}, 128 + SIGHUP, kGraceAfterReport, false, false, false, true},
        {"after the report, Ctrl-C, then a kill", {EMoment::AfterTheReport}, {{SIGINT, ETo::Job}, {SIGTERM}},
         128 + SIGTERM, kSecondAfterReport, false, false, false, true},
        {"after main, Ctrl-C, and no end", {.moment = EMoment::AfterMain, .shortGrace = true}, {{SIGINT, ETo::Job}},
         128 + SIGINT, kGrace},
        {"after main, Ctrl-C twice", {EMoment::AfterMain}, {{SIGINT, ETo::Job}, {SIGINT, ETo::Job}}, 128 + SIGINT, kSecond},
        {"a kill, a lock another run has taken since", {EMoment::InTheRun, EWork::Hangs, false, ETool::None, true},
         {{SIGKILL, ETo::Program}}, kKilledExit, kKilled, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        Program program(files, row.shape);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_GT(program.ProgramPid(), 0);
        const pid_t programPid = program.ProgramPid();
        const bool hangs = row.shape.work == EWork::Hangs || row.shape.work == EWork::StopsThenHangs;
        if (row.together)
            program.SendTogether(row.sent);
        for (std::size_t at = 0; !row.together && at < row.sent.size(); ++at) {
            // The run's report comes before the next signal of a run the first stopped.
            if (at > 0 && row.shape.work == EWork::StopsThenHangs) {
                const Deadline patience(std::chrono::seconds(60));
                while (!fs::exists(files.settled) && !patience.expired())
                    Clock::real_sleep_for(std::chrono::milliseconds(1));
            }
            program.Send(row.sent[at], at + 1 == row.sent.size() && hangs);
        }
        if (row.shape.work == EWork::EndsWhenTold)
            program.Tell();
        const bool keeperKilled = !row.sent.empty() && row.sent.back().signal == SIGKILL && row.sent.back().to != ETo::Program;
        EXPECT_EQ(program.Ended(keeperKilled), row.exitCode);
        EXPECT_FALSE(program.HeldAfterTheEnd()) << "a process of the run outlived the process started";
        EXPECT_TRUE(benchtest::EndsWithinAMinute(programPid)) << "the program runs on";
        const bool run = row.shape.moment == EMoment::InTheRun;
        const int named = row.sent.empty() ? SIGSEGV : row.sent.back().signal;
        std::string said = row.said != nullptr ? Said(row.said, named) : std::string();
        // A run's logs before its report stay, named.
        if (run && row.said != nullptr && !row.reported)
            said += "The test logs of this run are kept in: " + files.logs.string() + "\n";
        if (kSanitizerSpeaks && row.shape.work == EWork::Crashes) {
            EXPECT_TRUE(program.Said().ends_with(said)) << program.Said();
        } else {
            EXPECT_EQ(program.Said(), said);
        }
        EXPECT_EQ(fs::exists(files.runFolder / "report.html"), row.reported);
        EXPECT_EQ(fs::exists(files.logs / "Block.1.html"), !row.reported);
        // Before each end the program decided itself.
        EXPECT_EQ(fs::exists(files.atOnce), row.said != nullptr && row.exitCode != kKilledExit &&
                                                row.exitCode != kCrashExit);
        EXPECT_EQ(fs::exists(files.lock), row.lockStays);
        EXPECT_EQ(fs::exists(files.bench), row.benchStays);
        EXPECT_EQ(FileText(files.outside / "kept"), "kept");
        if (row.shape.tool != ETool::None) {
            EXPECT_TRUE(HasEnded(files.helper)) << "the tool's helper runs on";
        }
        if (run && !row.sent.empty() && row.sent.front().signal != SIGKILL) {
            const int first = row.together && row.sent.front().signal == SIGHUP ? row.sent.back().signal
                                                                                 : row.sent.front().signal;
            EXPECT_EQ(FileText(files.stopped), std::to_string(first)) << "the first signal was no stop";
        }
        if (row.sent.size() == 1 && row.sent.front().signal == SIGKILL && row.sent.front().to == ETo::Parent) {
            // Stopped as on a hang-up, with its report.
            EXPECT_EQ(FileText(files.stopped), std::to_string(SIGHUP));
            EXPECT_TRUE(benchtest::EndsWithinAMinute(programPid)) << "the program runs on";
        }
        if (keeperKilled) {
            // The next start of a program clears what a killed pair left, and says so once.
            EXPECT_EQ(SaidByANextStart(files.temporary),
                      row.benchStays ? "Removed what programs that no longer run had left: " + files.lock.string() +
                                           ", " + files.bench.string() + ".\n"
                                     : std::string());
            EXPECT_FALSE(fs::exists(files.lock));
            EXPECT_FALSE(fs::exists(files.bench));
            EXPECT_EQ(FileText(files.outside / "kept"), "kept");
            EXPECT_EQ(SaidByANextStart(files.temporary), "") << "said twice";
        }
        EXPECT_TRUE(fs::is_empty(files.temporary)) << "a run's record is left";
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
    program.Send({SIGINT}, true);
    EXPECT_EQ(program.Ended(), 128 + SIGINT);
    EXPECT_EQ(FileText(files.stopped), std::to_string(SIGINT));
    EXPECT_EQ(FileText(files.seen), "0") << "the signal was seen before its handler ran";
}

// A hang-up ignored when the program starts (nohup) stays ignored, also by its parent; Ctrl-C,
// Ctrl-\ and a kill end the program however they stood at its start.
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
        kill(-program->Pid(), ignored);
        if (ignored == SIGHUP) {
            EXPECT_FALSE(benchtest::SignalWaiting(program->ProgramPid(), SIGHUP)) << "ignored, not held for the signal thread";
            EXPECT_FALSE(benchtest::SignalCaught(program->Pid(), SIGHUP)) << "taken by the parent";
            kill(program->Pid(), SIGTERM);
        }
        const int ending = ignored == SIGHUP ? SIGTERM : ignored;
        EXPECT_EQ(program->Ended(), 128 + ending);
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

// A list of what runs (ps -f, pgrep -f, top -c) tells the program's parent from the program: a kill
// of all that runs the program ends the program alone, and its parent clears what it held.
TEST(ProgramEnd, TheParentShowsAsTheKeeperInAProcessList)
{
    const SRunFiles files("process list");
    Program program(files, {EMoment::InTheRun});
    ASSERT_GT(program.Pid(), 0);
    const auto line = [](pid_t process, const char* file) {
        std::string text = FileText("/proc/" + std::to_string(process) + "/" + file);
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n'))
            text.pop_back();
        return text;
    };
    EXPECT_EQ(line(program.Pid(), "cmdline"), "zel-keeper");
    EXPECT_EQ(line(program.Pid(), "comm"), "zel-keeper");
    const std::string own = line(getpid(), "cmdline");
    EXPECT_EQ(line(program.ProgramPid(), "cmdline"), own) << "the program's command line is its own";
    kill(program.ProgramPid(), SIGKILL);
    EXPECT_EQ(program.Ended(), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(files.lock));
    EXPECT_FALSE(fs::exists(files.bench));
}

// The execution lock, as a run holds it (a QLockFile), outlives a program killed under it in its
// parent's hands: a run that tries to take it meanwhile, while its file looks stale (its program has
// gone, and it is older than a stale lock's age), is refused, and the parent removes it under its
// lock, so that no run that took it in between can lose it.
TEST(ProgramEnd, ALockIsReleasedUnderItsLockOnly)
{
    const SRunFiles files("lock under its lock");
    const fs::path tried = files.root / "tried";
    const std::string lock = files.lock.string();
    groundworktest::BeforeRemoving(lock, [lock, tried] {
        const pid_t other = fork();
        if (other == 0) {
            QLockFile another(QString::fromStdString(lock));
            _exit(another.tryLock(0) ? 1 : 0);
        }
        int status = 0;
        waitpid(other, &status, 0);
        std::ofstream(tried) << (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "refused" : "taken");
    });
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t started = fork();
    if (started == 0) {
        setpgid(0, 0);
        benchtest::TakeAShellsSignals();
        setenv("TMPDIR", files.temporary.c_str(), 1);
        const program_end::ProgramEnd end;
        QLockFile held(QString::fromStdString(lock));
        if (!held.tryLock(0))
            _exit(2);
        program_end::Hold(program_end::EHeld::Lock, lock);
        // As old as a lock whose run has gone a while ago.
        const utimbuf old{time(nullptr) - 3600, time(nullptr) - 3600};
        utime(lock.c_str(), &old);
        [[maybe_unused]] const ssize_t said = write(ready[1], "x", 1);
        for (;;)
            pause();
    }
    groundworktest::BeforeRemoving({}, {});
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    const pid_t program = benchtest::ProgramOf(started);
    ASSERT_GT(program, 0);
    kill(program, SIGKILL);
    EXPECT_EQ(benchtest::ExitCodeWithinAMinute(started), 128 + SIGKILL);
    EXPECT_EQ(FileText(tried), "refused") << "a run took the lock while the parent held it";
    EXPECT_FALSE(fs::exists(files.lock));
    QLockFile next(QString::fromStdString(lock));
    EXPECT_TRUE(next.tryLock(0)) << "the lock was not released";
}

// A parent that is stopped (SIGSTOP to it alone) costs the program nothing: what the program tells
// it waits in the program's memory, however much, and reaches it once it goes on, the last of it as
// the program ends; it then clears what the program still held and nothing it let go.
TEST(ProgramEnd, AStoppedParentCostsTheProgramNothing)
{
    constexpr int kNotes = 5000;
    const SRunFiles files("stopped parent");
    const fs::path held = files.root / "held";
    const fs::path letGo = files.root / "let-go";
    fs::create_directories(held);
    fs::create_directories(letGo);
    int done[2];
    int told[2];
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
    const pid_t started = fork();
    if (started == 0) {
        benchtest::TakeAShellsSignals();
        setenv("TMPDIR", files.temporary.c_str(), 1);
        {
            const program_end::ProgramEnd end;
            const char go = 1;
            [[maybe_unused]] const ssize_t said = write(done[1], &go, 1);
            char command = 0;
            [[maybe_unused]] const ssize_t heard = read(told[0], &command, 1);
            for (int note = 0; note < kNotes; ++note) {
                const std::string path = (files.root / ("passing-" + std::to_string(note))).string();
                program_end::Hold(program_end::EHeld::TemporaryFolder, path);
                program_end::Release(program_end::EHeld::TemporaryFolder, path);
            }
            program_end::Hold(program_end::EHeld::TemporaryFolder, held.string());
            program_end::Hold(program_end::EHeld::TemporaryFolder, letGo.string());
            program_end::Release(program_end::EHeld::TemporaryFolder, letGo.string());
            [[maybe_unused]] const ssize_t sent = write(done[1], &go, 1);
            [[maybe_unused]] const ssize_t heardAgain = read(told[0], &command, 1);
        }
        _exit(0);
    }
    close(done[1]);
    close(told[0]);
    char got = 0;
    ASSERT_EQ(read(done[0], &got, 1), 1);
    kill(started, SIGSTOP);
    const char go = 1;
    EXPECT_EQ(write(told[1], &go, 1), 1);
    // Each note cost the program a wait while its parent took none.
    pollfd finished{done[0], POLLIN, 0};
    EXPECT_EQ(poll(&finished, 1, 60000), 1) << "the program waited for its stopped parent";
    kill(started, SIGCONT);
    EXPECT_EQ(write(told[1], &go, 1), 1);
    EXPECT_EQ(benchtest::ExitCodeWithinAMinute(started), 0);
    close(done[0]);
    close(told[1]);
    EXPECT_FALSE(fs::exists(held)) << "what the program held when it ended is left";
    EXPECT_TRUE(fs::exists(letGo)) << "what the program let go was removed";
}

// A tool that ends at once leaves its pid to the system, which may give it to another process:
// that process is no part of the run, and nothing of the run's end reaches it. In a pid namespace
// of the test's own, the next pid is chosen.
TEST(ProgramEnd, AToolsPidGivenToAnotherProcessIsNeverSignalled)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a pid namespace of the test's own, with its own /proc, needs root";
    const SRunFiles files("pid given again");
    const pid_t outer = fork();
    if (outer == 0) {
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            _exit(3);
        const pid_t init = fork();
        if (init == 0) {
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", 0, nullptr) != 0)
                _exit(4);
            int ready[2];
            int told[2];
            if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(told, O_CLOEXEC) != 0)
                _exit(5);
            const pid_t started = fork();
            if (started == 0) {
                setenv("TMPDIR", files.temporary.c_str(), 1);
                const program_end::ProgramEnd end;
                oss_system(("echo $$ > '" + files.tool.string() + "'").c_str(), "", "");
                [[maybe_unused]] const ssize_t said = write(ready[1], "x", 1);
                char go = 0;
                [[maybe_unused]] const ssize_t heard = read(told[0], &go, 1);
                _exit(0);
            }
            char go = 0;
            if (read(ready[0], &go, 1) != 1)
                _exit(6);
            const pid_t tool = static_cast<pid_t>(std::stol(FileText(files.tool)));
            // The tool's pid, given to a process of no run.
            std::ofstream("/proc/sys/kernel/ns_last_pid") << tool - 1;
            const pid_t unrelated = fork();
            if (unrelated == 0)
                for (;;)
                    pause();
            if (unrelated != tool)
                _exit(7);
            [[maybe_unused]] const ssize_t said = write(told[1], "x", 1);
            int status = 0;
            waitpid(started, &status, 0);
            const bool lives = kill(unrelated, 0) == 0 && waitpid(unrelated, nullptr, WNOHANG) == 0;
            kill(unrelated, SIGKILL);
            waitpid(unrelated, nullptr, 0);
            _exit(!WIFEXITED(status) || WEXITSTATUS(status) != 0 ? 8 : lives ? 0 : 1);
        }
        int status = 0;
        waitpid(init, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 9);
    }
    const int result = benchtest::ExitCodeWithinAMinute(outer);
    if (result == 3 || result == 4)
        GTEST_SKIP() << "this system gives the test no pid namespace with a /proc of its own";
    if (result == 7)
        GTEST_SKIP() << "the system did not give the tool's pid again";
    EXPECT_EQ(result, 0) << "1: the run's end signalled a process that took a tool's pid";
}

} // namespace
