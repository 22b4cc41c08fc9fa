// A program ended by a signal while a run holds its files: a child process stands in for
// the program, its main thread busy as a run thread would be. While the program asks for it,
// the first signal is a request to stop and only a second one ends it at once, a hang-up after
// the request excepted.
#include "groundwork/SignalExit.h"

#include "groundwork/Clock.h"
#include "ChildExit.h"
#include "ClosedTerminal.h"
#include "IgnoredAtStart.h"
#include "SandboxHome.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct SRunFiles {
    fs::path runFolder;
    fs::path temp;
    fs::path lock;
    fs::path ended;   // written by the program's own last step before an end at once
    fs::path stopped; // written when a signal is taken as a stop request
    fs::path seen;    // what StopSignal() gave while the stop request's handler ran

    explicit SRunFiles(const char* name)
        : runFolder(benchtest::SandboxHome() / "signal-exit" / name / "2024-03-05 14-07-09"),
          temp(runFolder / "temp"), lock(runFolder.parent_path() / "lock.txt"),
          ended(runFolder.parent_path() / "ended"), stopped(runFolder.parent_path() / "stopped"),
          seen(runFolder.parent_path() / "seen")
    {
        fs::remove_all(runFolder.parent_path()); // what a run before in this process left
        fs::create_directories(temp);
        std::ofstream(temp / "Block.1.html") << "<p>";
        std::ofstream(lock) << "1234";
    }
};

// How the child takes signals.
enum class EChild {
    EndsAtOnce,    // no stop is asked for
    StopsOnItsOwn, // the first signal is a stop request, which its work heeds
    IgnoresStop,   // the first signal is a stop request, which its work does not heed
};

// Starts a child that installs the signal thread, remembers the run's files and then works
// until it is ended; returns once the child is ready. A stop request it takes writes
// `files.stopped` with the signal's number.
pid_t StartRun(const SRunFiles& files, EChild kind = EChild::EndsAtOnce)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        benchtest::TakeAShellsSignals();
        close(ready[0]);
        const signal_exit::SignalThread signalThread({SIGINT, SIGTERM, SIGHUP},
                                                     [&files] { std::ofstream(files.ended) << "ended"; });
        signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
        signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
        std::optional<signal_exit::StopOnFirstSignal> stop;
        if (kind != EChild::EndsAtOnce)
            stop.emplace([&files](int signal) {
                std::ofstream(files.seen) << signal_exit::StopSignal();
                std::ofstream(files.stopped) << signal;
            });
        const char go = 1;
        if (write(ready[1], &go, 1) != 1)
            _exit(2);
        while (kind != EChild::StopsOnItsOwn || signal_exit::StopSignal() == 0)
            Clock::sleep_for(std::chrono::milliseconds(10));
        // As a front end's does, the request's end waits for its handler, still writing maybe.
        stop.reset();
        _exit(128 + signal_exit::StopSignal());
    }
    close(ready[1]);
    char go = 0;
    const bool started = read(ready[0], &go, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}

TEST(SignalExit, EndsWithTheSignalNumberAfterRemovingTheRunsFiles)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const SRunFiles files(strsignal(signal));
        const pid_t child = StartRun(files);
        ASSERT_GT(child, 0);
        kill(child, signal);
        ASSERT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + signal) << "-1: ended by the signal itself, or not in time";
        EXPECT_TRUE(fs::exists(files.ended));
        EXPECT_FALSE(fs::exists(files.temp));
        EXPECT_FALSE(fs::exists(files.runFolder)) << "an empty run folder goes with its temp folder";
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

std::string FileText(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Nothing leaves the signal thread (that would end the program by abort, leaving the run's files):
// a step of an end at once that fails, or a stop handler that fails, still ends the program at
// once with 128 + the signal, after removing the run's files.
TEST(SignalExit, AFailingStepStillEndsTheProgramWithoutItsFiles)
{
    for (const bool handlerFails : {false, true}) {
        SCOPED_TRACE(handlerFails ? "the stop handler fails" : "the last step before the end fails");
        const SRunFiles files(handlerFails ? "failing handler" : "failing step");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            benchtest::TakeAShellsSignals();
            close(ready[0]);
            const signal_exit::SignalThread signalThread({SIGINT, SIGTERM, SIGHUP},
                                                         [] { throw std::runtime_error("the terminal is gone"); });
            signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
            signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
            std::optional<signal_exit::StopOnFirstSignal> stop;
            if (handlerFails)
                stop.emplace([](int) { throw std::runtime_error("no window to stop"); });
            const char go = 1;
            if (write(ready[1], &go, 1) != 1)
                _exit(2);
            for (;;)
                Clock::sleep_for(std::chrono::milliseconds(10));
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        kill(child, SIGTERM);
        EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + SIGTERM) << "-1: ended by abort";
        EXPECT_FALSE(fs::exists(files.temp));
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

TEST(SignalExit, TheFirstSignalIsAStopRequestWhileOneIsAskedFor)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const SRunFiles files((std::string("stop ") + strsignal(signal)).c_str());
        const pid_t child = StartRun(files, EChild::StopsOnItsOwn);
        ASSERT_GT(child, 0);
        kill(child, signal);
        EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + signal) << "the program's own end, with the signal's number";
        EXPECT_EQ(FileText(files.stopped), std::to_string(signal));
        EXPECT_FALSE(fs::exists(files.ended));
        EXPECT_TRUE(fs::exists(files.temp)) << "the run's own end decides what stays";
        EXPECT_TRUE(fs::exists(files.lock));
    }
}

// What waits for a signal (a prompt) sees it only once its stop request's handler has run: a
// prompt that closed before would let the run go on to the suite's end, which refuses the abort
// the handler then asks for, and the operator's Ctrl-C would be lost.
TEST(SignalExit, TheSignalIsSeenOnlyOnceItsStopHandlerHasRun)
{
    const SRunFiles files("seen after the handler");
    const pid_t child = StartRun(files, EChild::StopsOnItsOwn);
    ASSERT_GT(child, 0);
    kill(child, SIGINT);
    EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + SIGINT);
    EXPECT_EQ(FileText(files.stopped), std::to_string(SIGINT));
    EXPECT_EQ(FileText(files.seen), "0") << "the signal was seen before its handler ran";
}

// After a stop request a second signal ends the program at once. A hang-up is no second one: a
// terminal that goes away hangs the program up twice (its shell passes its hang-up on, then the
// kernel hangs up the job), and after any stop request a hang-up asks nothing new.
TEST(SignalExit, ASecondSignalEndsAtOnce)
{
    const struct {
        const char* name;
        int first;
        int hangUp; // sent between the two, or 0
    } rows[] = {
        {"Ctrl-C, SIGTERM", SIGINT, 0},
        {"hang-up, hang-up, SIGTERM", SIGHUP, SIGHUP},
        {"Ctrl-C, hang-up, SIGTERM", SIGINT, SIGHUP},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        const pid_t child = StartRun(files, EChild::IgnoresStop);
        ASSERT_GT(child, 0);
        kill(child, row.first);
        // The request is taken before the second signal comes.
        const Deadline patience(std::chrono::seconds(60));
        while (FileText(files.stopped).empty() && !patience.expired())
            Clock::sleep_for(std::chrono::milliseconds(5));
        if (FileText(files.stopped) != std::to_string(row.first)) {
            // A child that ignores stops would keep the test's output open for ever.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            FAIL() << "the first signal was not taken as a stop request";
        }
        if (row.hangUp != 0) {
            kill(child, row.hangUp);
            // Taken by the signal thread before the SIGTERM comes, so that the two are not one.
            while (benchtest::SignalWaiting(child, row.hangUp) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, SIGTERM);
        EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + SIGTERM);
        EXPECT_TRUE(fs::exists(files.ended));
        EXPECT_FALSE(fs::exists(files.runFolder));
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

// The code a child that ends on its own ends with.
constexpr int kOwnEnd = 7;

// A folder of the child's own in the temporary folder, as the simulated bench makes one.
fs::path BenchFolder(const SRunFiles& files)
{
    return files.runFolder.parent_path() / "benchsim-analyzer-1";
}

// A folder outside the bench's that a link in it names: never removed through the link.
fs::path Outside(const SRunFiles& files)
{
    return files.runFolder.parent_path() / "outside";
}

// Where the child's standard error goes.
fs::path ErrorsOf(const SRunFiles& files)
{
    return files.runFolder.parent_path() / "errors";
}

// A child that installs the signal thread, remembers the run's files and the bench's folder, begins
// a run and, where it is `reported`, writes its report; then ends its signal thread, as main
// returns, or ends on its own with kOwnEnd, when the test says so.
class LateChild
{
public:
    LateChild(const SRunFiles& files, bool reported)
    {
        int acks[2];
        int commands[2];
        if (pipe(acks) != 0 || pipe(commands) != 0)
            return;
        fs::create_directories(BenchFolder(files) / "C" / "Quorren");
        std::ofstream(BenchFolder(files) / "trace.bin") << "trace";
        std::ofstream(BenchFolder(files) / "C" / "Quorren" / "version.json") << "{}";
        fs::create_directories(Outside(files));
        std::ofstream(Outside(files) / "kept") << "kept";
        fs::create_directory_symlink(Outside(files), BenchFolder(files) / "C" / "outside");
        m_Pid = fork();
        if (m_Pid == 0) {
            benchtest::TakeAShellsSignals();
            close(acks[0]);
            close(commands[1]);
            const int errors = open(ErrorsOf(files).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
                _exit(2);
            std::optional<signal_exit::SignalThread> signalThread;
            signalThread.emplace(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                                 [&files] { std::ofstream(files.ended) << "ended"; });
            signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
            signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
            signal_exit::RememberTemporaryFolder(BenchFolder(files).string());
            signal_exit::RunBegins();
            if (reported)
                signal_exit::EndIsSettled();
            for (char command = 'r'; command != 'f';) {
                if (command == 'e')
                    signalThread.reset();
                if (command == 'g')
                    signal_exit::ForgetTemporaryFolder(BenchFolder(files).string());
                if (write(acks[1], &command, 1) != 1 || read(commands[0], &command, 1) != 1)
                    _exit(2);
            }
            _exit(kOwnEnd);
        }
        close(acks[1]);
        close(commands[0]);
        m_Acks = acks[0];
        m_Commands = commands[1];
        if (m_Pid < 0 || !Acked())
            m_Pid = -1;
    }
    ~LateChild()
    {
        close(m_Acks);
        close(m_Commands);
        if (m_Pid > 0)
            benchtest::ExitCodeWithinAMinute(m_Pid);
    }
    LateChild(const LateChild&) = delete;
    LateChild& operator=(const LateChild&) = delete;

    pid_t Pid() const { return m_Pid; }
    // Ends its signal thread, as main returns; true once it has.
    bool EndTheSignalThread()
    {
        const char command = 'e';
        return write(m_Commands, &command, 1) == 1 && Acked();
    }
    // Forgets the bench's folder, as the bench's static object does once it has removed it;
    // true once it has.
    bool ForgetTheBenchFolder()
    {
        const char command = 'g';
        return write(m_Commands, &command, 1) == 1 && Acked();
    }
    // Lets it end on its own; its exit code.
    int Finish()
    {
        const char command = 'f';
        EXPECT_EQ(write(m_Commands, &command, 1), 1);
        const int code = benchtest::ExitCodeWithinAMinute(m_Pid);
        m_Pid = -1;
        return code;
    }
    // Its exit code once a signal has ended it.
    int Ended()
    {
        const int code = benchtest::ExitCodeWithinAMinute(m_Pid);
        m_Pid = -1;
        return code;
    }

private:
    bool Acked() const
    {
        char ack = 0;
        return read(m_Acks, &ack, 1) == 1;
    }

    pid_t m_Pid = -1;
    int m_Acks = -1;
    int m_Commands = -1;
};

// Once the run's report is written the first signal changes nothing: the program ends on its own,
// with its own code, and removes nothing. A hang-up after it is the same terminal going away, no
// second signal.
TEST(SignalExit, NoSignalEndsTheProgramOnceItsReportIsWritten)
{
    const struct {
        const char* name;
        std::vector<int> sent;
    } rows[] = {
        {"report written, Ctrl-C", {SIGINT}},
        {"report written, SIGTERM", {SIGTERM}},
        {"report written, a closed terminal's two hang-ups", {SIGHUP, SIGHUP}},
        {"report written, Ctrl-C, then a hang-up", {SIGINT, SIGHUP}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        LateChild child(files, true);
        ASSERT_GT(child.Pid(), 0);
        const Deadline patience(std::chrono::seconds(60));
        for (const int signal : row.sent) {
            kill(child.Pid(), signal);
            // Taken by the signal thread.
            while (benchtest::SignalWaiting(child.Pid(), signal) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
            EXPECT_FALSE(benchtest::SignalWaiting(child.Pid(), signal)) << strsignal(signal);
        }
        EXPECT_EQ(child.Finish(), kOwnEnd);
        EXPECT_FALSE(fs::exists(files.ended));
        EXPECT_TRUE(fs::exists(files.temp));
        EXPECT_TRUE(fs::exists(files.lock));
        EXPECT_TRUE(fs::exists(BenchFolder(files)));
    }
}

// A second signal once the report is written, while the program still runs (a clean-up that
// hangs), ends it at once with 128 + that signal: the report stays as written, the lock, the run's
// temporary folder and the bench's folder go, and a line says that it was ended after its report.
TEST(SignalExit, ASecondSignalAfterTheReportEndsAtOnce)
{
    const struct {
        const char* name;
        std::vector<int> sent; // each dealt with before the next; the last ends the program
    } rows[] = {
        {"Ctrl-C twice", {SIGINT, SIGINT}},
        {"a hang-up, then SIGTERM", {SIGHUP, SIGTERM}},
        {"SIGTERM, a hang-up, Ctrl-C", {SIGTERM, SIGHUP, SIGINT}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        std::ofstream(files.runFolder / "report.html") << "<html>";
        LateChild child(files, true);
        ASSERT_GT(child.Pid(), 0);
        const Deadline patience(std::chrono::seconds(60));
        for (std::size_t at = 0; at + 1 < row.sent.size(); ++at) {
            kill(child.Pid(), row.sent[at]);
            while (!benchtest::SignalTaken(child.Pid(), row.sent[at]) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child.Pid(), row.sent.back());
        EXPECT_EQ(child.Ended(), 128 + row.sent.back());
        EXPECT_TRUE(fs::exists(files.ended));
        EXPECT_EQ(FileText(files.runFolder / "report.html"), "<html>");
        EXPECT_FALSE(fs::exists(files.temp));
        EXPECT_FALSE(fs::exists(files.lock));
        EXPECT_FALSE(fs::exists(BenchFolder(files)));
        EXPECT_NE(FileText(ErrorsOf(files)).find("The program was ended after its report, by a second signal (" +
                                                 std::string(strsignal(row.sent.back())) +
                                                 "); the report stays as written.\n"),
                  std::string::npos)
            << FileText(ErrorsOf(files));
    }
}

// Once the signal thread has ended (main has returned, the static objects go, one of which may wait
// for a device that does not answer) the same holds to the process's end, the thread's count
// carried on: the first signal changes nothing, a hang-up after a first signal is the same
// terminal's second, and a second ends the program at once with 128 + that signal, after its
// report with the line that says so, removing the run's files and the bench's folder, unless the
// program has forgotten it since (its static object has removed it), and nothing a link there
// names.
TEST(SignalExit, TheSignalsAfterTheSignalThreadAreCountedOn)
{
    const struct {
        const char* name;
        bool reported;
        std::vector<int> taken; // by the signal thread, before it ends
        std::vector<int> sent;  // after it has ended, each dealt with before the next
        int exitCode;
        bool forgotten = false; // the bench's folder, after the thread has ended
    } rows[] = {
        {"Ctrl-C", true, {}, {SIGINT}, kOwnEnd},
        {"a closed terminal's two hang-ups", true, {}, {SIGHUP, SIGHUP}, kOwnEnd},
        {"Ctrl-C before, a hang-up after", true, {SIGINT}, {SIGHUP}, kOwnEnd},
        {"Ctrl-C twice", true, {}, {SIGINT, SIGINT}, 128 + SIGINT},
        {"a hang-up, then SIGTERM", true, {}, {SIGHUP, SIGTERM}, 128 + SIGTERM},
        {"Ctrl-C before, SIGTERM after", true, {SIGINT}, {SIGTERM}, 128 + SIGTERM},
        {"no report, Ctrl-C, then SIGTERM", false, {}, {SIGINT, SIGTERM}, 128 + SIGTERM},
        {"Ctrl-C twice, the bench's folder forgotten", true, {}, {SIGINT, SIGINT}, 128 + SIGINT, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SRunFiles files(row.name);
        LateChild child(files, row.reported);
        ASSERT_GT(child.Pid(), 0);
        const Deadline patience(std::chrono::seconds(60));
        for (const int signal : row.taken) {
            kill(child.Pid(), signal);
            while (!benchtest::SignalTaken(child.Pid(), signal) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(child.EndTheSignalThread());
        if (row.forgotten) {
            ASSERT_TRUE(child.ForgetTheBenchFolder());
        }
        const bool ends = row.exitCode != kOwnEnd;
        for (std::size_t at = 0; at < row.sent.size(); ++at) {
            kill(child.Pid(), row.sent[at]);
            if (ends && at + 1 == row.sent.size())
                break;
            // Taken, or left waiting with nothing to take it.
            while (!benchtest::SignalDealtWith(child.Pid(), row.sent[at]) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(ends ? child.Ended() : child.Finish(), row.exitCode);
        const std::string said = FileText(ErrorsOf(files));
        EXPECT_EQ(said.find("The program was ended after its report, by a second signal (" +
                            std::string(strsignal(row.sent.back())) + "); the report stays as written.\n") !=
                      std::string::npos,
                  ends && row.reported)
            << said;
        EXPECT_FALSE(fs::exists(files.ended));
        EXPECT_EQ(fs::exists(files.temp), !ends);
        EXPECT_EQ(fs::exists(files.lock), !ends);
        EXPECT_EQ(fs::exists(BenchFolder(files)), !ends || row.forgotten);
        EXPECT_EQ(FileText(Outside(files) / "kept"), "kept");
    }
}

// A hang-up ignored when the program starts (nohup) stays ignored; Ctrl-C and a kill end the
// program however they stood at its start.
TEST(SignalExit, AHangUpIgnoredAtStartStaysIgnored)
{
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(ignored));
        const SRunFiles files((std::string("ignored ") + strsignal(ignored)).c_str());
        pid_t child = -1;
        {
            const benchtest::IgnoredAtStart atStart(ignored);
            child = StartRun(files);
        }
        ASSERT_GT(child, 0);
        kill(child, ignored);
        if (ignored == SIGHUP) {
            EXPECT_FALSE(benchtest::SignalWaiting(child, SIGHUP)) << "ignored, not held for the signal thread";
            kill(child, SIGTERM);
        }
        const int ending = ignored == SIGHUP ? SIGTERM : ignored;
        EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 128 + ending);
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

TEST(SignalExit, ARunFolderWithoutAReportGoesWithWhatTheRunPutThere)
{
    const SRunFiles files("unreported");
    std::ofstream(files.runFolder / "product-vif.xml") << "<vif/>";
    signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
    signal_exit::RemoveRemembered();
    EXPECT_FALSE(fs::exists(files.runFolder));
}

TEST(SignalExit, ForgottenFilesStayAndARunFolderWithAReportStays)
{
    const SRunFiles files("forgotten");
    std::ofstream(files.runFolder / "report.html") << "<html>";
    signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
    signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
    signal_exit::Forget(signal_exit::EFile::LockFile, files.lock.string());
    signal_exit::Forget(signal_exit::EFile::TempFolder, "another run's temp folder");
    signal_exit::RemoveRemembered();
    EXPECT_TRUE(fs::exists(files.lock));
    EXPECT_FALSE(fs::exists(files.temp));
    EXPECT_TRUE(fs::exists(files.runFolder / "report.html"));
}

} // namespace
