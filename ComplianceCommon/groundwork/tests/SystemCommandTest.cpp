#include "groundwork/SystemCommand.h"

#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/TimeScale.h"
#include "groundwork/UserAbort.h"

#include <gtest/gtest.h>

#include "IgnoredAtStart.h"
#include "ProcessMoments.h"
#include "ChildExit.h"
#include "ProgramProcess.h"
#include "ShellSignals.h"
#include "SignalToSelf.h"
#include "TempTree.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace groundworktest;

// A fresh folder tree: `start` is the working directory during the test,
// `folder` a folder to run in, `file` a regular file.
class SystemCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_Start);
        fs::create_directories(m_Folder);
        WriteFile(m_File, "x");
        fs::current_path(m_Start);
    }

    TempTree m_Tree{"oss-system"};
    fs::path m_Root = m_Tree.Root();
    fs::path m_Start = m_Root / "start";
    fs::path m_Folder = m_Root / "folder";
    fs::path m_File = m_Root / "file.txt";
};

TEST_F(SystemCommand, RunsFromTheFolderAndRestoresTheWorkingDirectory)
{
    enum class Dir { Folder, RegularFile, Missing, Empty };
    const struct {
        const char* name;
        const char* program;
        const char* arguments;
        Dir dir;
        bool expected;
        bool ranInFolder;
    } cases[] = {
        {"runs in the given folder", "pwd", "> where.txt", Dir::Folder, true, true},
        {"a regular file is no folder", "pwd", "> where.txt", Dir::RegularFile, true, false},
        {"a missing folder is no error", "pwd", "> where.txt", Dir::Missing, true, false},
        {"an empty folder text", "pwd", "> where.txt", Dir::Empty, true, false},
        {"program alone, no trailing space", "pwd>where.txt", "", Dir::Folder, true, true},
        {"non-zero exit status", "pwd > where.txt; exit", "3", Dir::Folder, false, true},
        {"ended by a signal", "pwd > where.txt; kill -9 $$", "", Dir::Folder, false, true},
        {"empty command line", "", "", Dir::Folder, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove(m_Folder / "where.txt");
        fs::remove(m_Start / "where.txt");
        const std::string dirText = row.dir == Dir::Folder        ? m_Folder.string()
                                    : row.dir == Dir::RegularFile ? m_File.string()
                                    : row.dir == Dir::Missing     ? (m_Root / "missing").string()
                                                                  : std::string();
        EXPECT_EQ(oss_system(row.program, row.arguments, basic_sv_wrapper<char>(dirText)), row.expected);
        EXPECT_EQ(fs::current_path(), m_Start);
        if (row.ranInFolder) {
            EXPECT_EQ(ReadFile(m_Folder / "where.txt"), m_Folder.string() + "\n");
        } else if (*row.program) {
            EXPECT_EQ(ReadFile(m_Start / "where.txt"), m_Start.string() + "\n");
        }
    }
}

TEST_F(SystemCommand, FolderErrorPropagatesAndKeepsTheWorkingDirectory)
{
    const std::string tooLong(5000, 'a');
    EXPECT_THROW(oss_system("true", "", basic_sv_wrapper<char>(tooLong)), fs::filesystem_error);
    EXPECT_EQ(fs::current_path(), m_Start);
}

TEST_F(SystemCommand, QuotedTextReachesTheProgramLiterally)
{
    const std::string texts[] = {
        "plain", "", "it's", "$(touch pwned)", "`touch pwned`", "a b\tc\nd", "'\"\\;|&<>*?~", "--option",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const CSafeString quoted = ShellQuote(basic_sv_wrapper<char>(text));
        const std::string arguments = std::string("'%s' ") + quoted.get() + " > out.txt";
        ASSERT_TRUE(oss_system("printf", basic_sv_wrapper<char>(arguments), basic_sv_wrapper<char>(m_Folder.string())));
        EXPECT_EQ(ReadFile(m_Folder / "out.txt"), text);
        EXPECT_FALSE(fs::exists(m_Folder / "pwned"));
    }
}

// A mask line of /proc/<pid>/status ("SigBlk:", "SigIgn:") as bits, bit n - 1 for signal n, of the
// standard signals: the C library starts children with its own real-time ones as it chooses.
std::uint64_t MaskLine(const std::string& status, const std::string& name)
{
    constexpr std::uint64_t kStandardSignals = (std::uint64_t{1} << 31) - 1;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1), nullptr, 16) & kStandardSignals;
    return ~std::uint64_t{0};
}

std::uint64_t Bit(int signal)
{
    return std::uint64_t{1} << (signal - 1);
}

// Ends a child of the test, started as a program with a shell's signals, with code 0 when `body`
// holds, 1 otherwise; its exit code (see benchtest::ExitCodeWithinAMinute).
template <typename Body>
int InChild(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        benchtest::TakeAShellsSignals();
        _exit(body() ? 0 : 1);
    }
    return benchtest::ExitCodeWithinAMinute(child);
}

// A program with the signal thread, which then ignores a broken pipe, starts a tool: the tool
// begins as from a shell, with the mask and the ignored signals the program began with, not the
// signals the program's threads block for the signal thread, and a broken pipe ends it. A
// hang-up ignored at start (nohup) stays ignored; Ctrl-C and a kill end it however they stood.
TEST_F(SystemCommand, AToolBeginsWithTheSignalsAShellWouldGiveIt)
{
    const struct {
        const char* name;
        int ignoredAtStart; // 0 for none
        bool staysIgnored;
    } rows[] = {
        {"from a terminal", 0, false},
        {"under nohup", SIGHUP, true},
        {"as a script's background job", SIGINT, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path status = m_Folder / "status.txt";
        const fs::path startStatus = m_Folder / "start-status.txt";
        fs::remove(status);
        int exitCode = -1;
        {
            std::optional<benchtest::IgnoredAtStart> ignored;
            if (row.ignoredAtStart != 0)
                ignored.emplace(row.ignoredAtStart);
            exitCode = InChild([&status, &startStatus] {
                WriteFile(startStatus, ReadFile("/proc/self/status"));
                const program_end::ProgramEnd programEnd;
                std::signal(SIGPIPE, SIG_IGN);
                const std::string arguments = std::string("'^Sig' /proc/self/status > ") + ShellQuote(status.string()).get();
                return oss_system("grep", arguments, "");
            });
        }
        ASSERT_EQ(exitCode, 0);
        const std::string atStart = ReadFile(startStatus);
        const std::string tool = ReadFile(status);
        EXPECT_EQ(MaskLine(tool, "SigBlk"), MaskLine(atStart, "SigBlk")) << tool;
        // A broken pipe among them as the program began, whatever it made of it later.
        EXPECT_EQ(MaskLine(tool, "SigIgn"), MaskLine(atStart, "SigIgn") & ~(Bit(SIGINT) | Bit(SIGTERM))) << tool;
        if (row.ignoredAtStart != 0) {
            EXPECT_EQ((MaskLine(tool, "SigIgn") & Bit(row.ignoredAtStart)) != 0, row.staysIgnored) << tool;
        }
    }
}

// The pid a tool wrote to `file` once it runs; 0 when none came in time (real time, whatever the
// process's clock).
pid_t ToolPid(const fs::path& file)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = ReadFile(file);
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stol(text));
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// True once `file` exists; false when it did not come in time.
bool Appears(const fs::path& file)
{
    const Deadline patience(std::chrono::seconds(60));
    while (!fs::exists(file) && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    return fs::exists(file);
}

// A tool the run waits on while a stop comes: a signal the program takes as a stop request, or
// the operator's abort request, is passed on to the tool, which ends, and the run goes on. One
// while abort is held back (releasing hardware) is not, and a second signal ends the program at
// once with the tool. A tool the shell runs as its child (an operator's script runs its own tools)
// ends with it. A tool that takes the signal and goes on, or whose own child does after the shell
// has ended, is killed with all it started after the stop's grace (here, on a faster clock, its
// least), and at once by the second signal: nothing outlives the program.
TEST_F(SystemCommand, AStopEndsTheToolTheRunWaitsOn)
{
    enum class EStop { Signal, AbortRequest, SecondSignal };
    const struct {
        const char* name;
        EStop stop;
        int exitCode; // the program's
    } stops[] = {
        {"a signal's stop request", EStop::Signal, 0},
        {"the operator's abort request", EStop::AbortRequest, 0},
        {"a second signal while abort is held back", EStop::SecondSignal, 128 + SIGTERM},
    };
    // Each writes the pid of the tool that runs, then waits.
    const struct {
        const char* name;
        const char* command;
    } tools[] = {
        {"the shell's own", "echo $$ > %s; exec sleep 600"},
        {"the shell's child", "sleep 600 & echo $! > %s; wait"},
        {"one that takes the signal and goes on", "trap : INT TERM; echo $$ > %s; while :; do sleep 0.01; done"},
        {"the shell's child, which takes the signal and goes on",
         "sh -c \"trap : INT TERM; echo \\$\\$ > %s; while :; do sleep 0.01; done\" & wait"},
    };
    for (const auto& row : stops) {
        for (const auto& shape : tools) {
            SCOPED_TRACE(std::string(row.name) + ", " + shape.name);
            const fs::path pidFile = m_Folder / "tool.pid";
            const fs::path stopTaken = m_Folder / "stop-taken";
            fs::remove(pidFile);
            fs::remove(stopTaken);
            std::string command = shape.command;
            command.replace(command.find("%s"), 2, ShellQuote(pidFile.string()).get());
            const EStop stop = row.stop;
            const pid_t program = fork();
            if (program == 0) {
                benchtest::TakeAShellsSignals();
                // As on a simulated bench: the stop's grace is its least.
                InstallTimeScale(1000);
                int code = 0;
                {
                    const program_end::ProgramEnd programEnd;
                    // A run waits on the tool: its stop is the run's to finish.
                    program_end::RunBegins();
                    const program_end::StopOnFirstSignal asked([&stopTaken](int) {
                        WriteFile(stopTaken, "taken");
                        return true;
                    });
                    ZelUserAbort::EnableUserAbort(true);
                    if (stop == EStop::SecondSignal)
                        ZelUserAbort::UserAbortPause();
                    std::thread operatorAborts;
                    if (stop == EStop::AbortRequest)
                        operatorAborts = std::thread([&pidFile] {
                            if (ToolPid(pidFile) != 0)
                                ZelUserAbort::RequestUserAbort();
                        });
                    const bool ran = oss_system(basic_sv_wrapper<char>(command), "", "");
                    if (operatorAborts.joinable())
                        operatorAborts.join();
                    code = ran ? 1 : 0;
                }
                // As main returns; a second signal has ended the program at once before, and its
                // keeper the tool.
                _exit(code);
            }
            const pid_t tool = ToolPid(pidFile);
            ASSERT_GT(tool, 0);
            if (stop != EStop::AbortRequest)
                kill(program, SIGTERM);
            if (stop == EStop::SecondSignal) {
                // The first is taken as a stop request before the second comes.
                EXPECT_TRUE(Appears(stopTaken));
                kill(program, SIGTERM);
            }
            const bool toolEnded = benchtest::EndsWithinAMinute(tool);
            if (!toolEnded)
                kill(tool, SIGKILL);
            EXPECT_TRUE(toolEnded);
            EXPECT_EQ(benchtest::ExitCodeWithinAMinute(program), row.exitCode) << "0: the run went on";
        }
    }
}

// A stop that comes just as the tool has started, before the run waits for it, is the tool's: it
// is passed on, the tool ends and the run goes on, as for a stop that comes while the run waits.
TEST_F(SystemCommand, AStopAtTheToolsStartEndsTheTool)
{
    enum class EStop { Signal, AbortRequest };
    const struct {
        const char* name;
        EStop stop;
    } rows[] = {{"a signal's stop request", EStop::Signal}, {"the operator's abort request", EStop::AbortRequest}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EStop stop = row.stop;
        const int exitCode = InChild([stop] {
            const program_end::ProgramEnd programEnd;
            const program_end::StopOnFirstSignal asked([](int) { return true; });
            ZelUserAbort::EnableUserAbort(true);
            groundworktest::AtToolStart([stop] {
                if (stop == EStop::Signal)
                    benchtest::SignalSelfAndAwait(SIGTERM);
                else
                    ZelUserAbort::RequestUserAbort();
            });
            const bool ran = oss_system("exec sleep 600", "", "");
            groundworktest::AtToolStart({});
            return !ran;
        });
        EXPECT_EQ(exitCode, 0) << "-1: the tool was left running";
    }
}

TEST_F(SystemCommand, QuotingRejectsANulByte)
{
    const std::string withNul("a\0b", 3);
    EXPECT_THROW(ShellQuote(basic_sv_wrapper<char>(withNul)), ZelRunTimeException);
}

} // namespace
