// A program ended by a signal while a run holds its files: a child process stands in for
// the program, its main thread busy as a run thread would be.
#include "groundwork/SignalExit.h"

#include "groundwork/Clock.h"
#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct SRunFiles {
    fs::path runFolder;
    fs::path temp;
    fs::path lock;
    fs::path ended; // written by the program's own last step

    explicit SRunFiles(const char* name)
        : runFolder(benchtest::SandboxHome() / "signal-exit" / name / "2024-03-05 14-07-09"),
          temp(runFolder / "temp"), lock(runFolder.parent_path() / "lock.txt"),
          ended(runFolder.parent_path() / "ended")
    {
        fs::create_directories(temp);
        std::ofstream(temp / "Block.1.html") << "<p>";
        std::ofstream(lock) << "1234";
    }
};

// Starts a child that installs the signal thread, remembers the run's files and then works
// until it is ended; returns once the child is ready.
pid_t StartRun(const SRunFiles& files)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        signal_exit::Install({SIGINT, SIGTERM, SIGHUP}, [&files] { std::ofstream(files.ended) << "ended"; });
        signal_exit::Remember(signal_exit::EFile::TempFolder, files.temp.string());
        signal_exit::Remember(signal_exit::EFile::LockFile, files.lock.string());
        const char go = 1;
        if (write(ready[1], &go, 1) != 1)
            _exit(2);
        for (;;)
            Clock::sleep_for(std::chrono::milliseconds(10));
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
