// A program ended by a signal while a run holds its files: a child process stands in for
// the program, its main thread busy as a run thread would be. While the program asks for it,
// the first signal is a request to stop and only a second one ends it at once, a hang-up after
// the request excepted.
#include "groundwork/SignalExit.h"

#include "groundwork/Clock.h"
#include "ClosedTerminal.h"
#include "IgnoredAtStart.h"
#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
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

int ExitCodeOf(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(SignalExit, TheFirstSignalIsAStopRequestWhileOneIsAskedFor)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const SRunFiles files((std::string("stop ") + strsignal(signal)).c_str());
        const pid_t child = StartRun(files, EChild::StopsOnItsOwn);
        ASSERT_GT(child, 0);
        kill(child, signal);
        EXPECT_EQ(ExitCodeOf(child), 128 + signal) << "the program's own end, with the signal's number";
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
    EXPECT_EQ(ExitCodeOf(child), 128 + SIGINT);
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
        EXPECT_EQ(ExitCodeOf(child), 128 + SIGTERM);
        EXPECT_TRUE(fs::exists(files.ended));
        EXPECT_FALSE(fs::exists(files.runFolder));
        EXPECT_FALSE(fs::exists(files.lock));
    }
}

// Where a child that ends on its own is when the test signals it.
enum class ELate {
    Reported,    // its run's report is written
    ThreadEnded, // its signal thread has ended, as at the end of main
};

// The code a child that ends on its own ends with.
constexpr int kOwnEnd = 7;

// Starts a child that installs the signal thread, remembers the run's files, goes to `late` and
// then ends on its own with kOwnEnd once the test writes to `finish` (the write end of a pipe).
pid_t StartLateChild(const SRunFiles& files, ELate late, int& finish)
{
    int ready[2];
    int ends[2];
    if (pipe(ready) != 0 || pipe(ends) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(ends[1]);
        std::optional<signal_exit::SignalThread> signalThread;
        signalThread.emplace(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                             [&files] { std::ofstream(files.ended) << "ended"; });
        signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
        signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
        signal_exit::RunBegins();
        if (late == ELate::Reported)
            signal_exit::EndIsSettled();
        else
            signalThread.reset();
        char go = 1;
        if (write(ready[1], &go, 1) != 1 || read(ends[0], &go, 1) != 1)
            _exit(2);
        _exit(kOwnEnd);
    }
    close(ready[1]);
    close(ends[0]);
    finish = ends[1];
    char go = 0;
    const bool started = read(ready[0], &go, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}

// Once the run's report is written, and after the signal thread has ended, no signal ends the
// program or removes anything: the program ends on its own, with its own code. Signals after the
// thread's end stay blocked.
TEST(SignalExit, NoSignalEndsTheProgramOnceItsReportIsWritten)
{
    for (const ELate late : {ELate::Reported, ELate::ThreadEnded}) {
        const bool reported = late == ELate::Reported;
        SCOPED_TRACE(reported ? "report written" : "signal thread ended");
        const SRunFiles files(reported ? "late reported" : "late thread ended");
        int finish = -1;
        const pid_t child = StartLateChild(files, late, finish);
        ASSERT_GT(child, 0);
        const Deadline patience(std::chrono::seconds(60));
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGINT}) {
            kill(child, signal);
            // Taken by the signal thread, or left waiting for good.
            while (reported && benchtest::SignalWaiting(child, signal) && !patience.expired())
                Clock::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(benchtest::SignalWaiting(child, signal), !reported) << strsignal(signal);
        }
        const char end = 1;
        EXPECT_EQ(write(finish, &end, 1), 1);
        close(finish);
        EXPECT_EQ(ExitCodeOf(child), kOwnEnd);
        EXPECT_FALSE(fs::exists(files.ended));
        EXPECT_TRUE(fs::exists(files.temp));
        EXPECT_TRUE(fs::exists(files.lock));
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
        EXPECT_EQ(ExitCodeOf(child), 128 + ending);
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
