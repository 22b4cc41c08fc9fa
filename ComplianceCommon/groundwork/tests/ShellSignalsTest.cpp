// The test support's own: every way a test starts a program (tests/support/ShellSignals.h) gives
// it the signals a shell on a terminal would, whatever this binary's caller ignored and its
// threads block, save a signal a test ignores at start on purpose.
#include "IgnoredAtStart.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kGrep = "/bin/grep";
constexpr const char* kPattern = "^Sig(Ign|Blk):";
constexpr const char* kStatus = "/proc/self/status";
// What a caller leaves a test binary: under `nohup` the hang-up, in a script's background job
// Ctrl-C and Ctrl-\, and what a harness ignores or blocks for itself.
constexpr int kIgnoredByTheCaller[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
constexpr int kBlockedByTheCaller[] = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2};

// While it lives, this thread has the caller's signals above ignored and blocked.
class CallersSignals
{
public:
    CallersSignals()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < std::size(kIgnoredByTheCaller); ++i)
            sigaction(kIgnoredByTheCaller[i], &ignore, &m_Old[i]);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int const signal : kBlockedByTheCaller)
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_OldMask);
    }
    ~CallersSignals()
    {
        pthread_sigmask(SIG_SETMASK, &m_OldMask, nullptr);
        for (std::size_t i = 0; i < std::size(kIgnoredByTheCaller); ++i)
            sigaction(kIgnoredByTheCaller[i], &m_Old[i], nullptr);
    }
    CallersSignals(const CallersSignals&) = delete;
    CallersSignals& operator=(const CallersSignals&) = delete;

private:
    struct sigaction m_Old[std::size(kIgnoredByTheCaller)]{};
    sigset_t m_OldMask{};
};

std::string ReadAll(int fd)
{
    std::string text;
    char block[4096];
    for (ssize_t got; (got = read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(block, static_cast<std::size_t>(got));
    }
    return text;
}

// What the child wrote on the pipe's other end, once it has ended (no child: nothing).
std::string OutputOf(pid_t child, int (&output)[2])
{
    close(output[1]);
    std::string const said = child > 0 ? ReadAll(output[0]) : std::string();
    close(output[0]);
    while (child > 0 && waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return said;
}

// What grep, started by fork and exec, says of its signals; `shells` gives it a shell's first.
std::string ForkedProgram(bool shells)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        if (shells)
            benchtest::TakeAShellsSignals();
        if (dup2(output[1], STDOUT_FILENO) >= 0)
            execl(kGrep, kGrep, "-E", kPattern, kStatus, static_cast<char*>(nullptr));
        _exit(127);
    }
    return OutputOf(child, output);
}

std::string SpawnedProgram()
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    benchtest::TakeAShellsSignals(attributes);
    char const* argv[] = {kGrep, "-E", kPattern, kStatus, nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, kGrep, &actions, &attributes, const_cast<char* const*>(argv), environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return OutputOf(child, output);
}

std::string QProcessProgram()
{
    QProcess program;
    benchtest::GiveAShellsSignals(program);
    program.start(QString::fromLatin1(kGrep),
                  {QStringLiteral("-E"), QString::fromLatin1(kPattern), QString::fromLatin1(kStatus)});
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(60000);
        return {};
    }
    return program.readAllStandardOutput().toStdString();
}

std::string ShellCommand()
{
    return benchtest::RunInAShell(std::string(kGrep) + " -E '" + kPattern + "' " + kStatus).output;
}

// The mask of a status line ("SigIgn", "SigBlk") for the classic signals, 1 to 31 (glibc keeps the
// two after them for itself, and posix_spawn leaves those ignored); none when it is missing.
std::optional<std::uint64_t> StatusMask(std::string const& status, std::string const& name)
{
    std::size_t const at = status.find(name + ":");
    if (at == std::string::npos)
        return std::nullopt;
    constexpr std::uint64_t kClassic = (std::uint64_t{1} << 31) - 1;
    return std::stoull(status.substr(at + name.size() + 1), nullptr, 16) & kClassic;
}

constexpr std::uint64_t SignalBit(int signal)
{
    return std::uint64_t{1} << (signal - 1);
}

struct SStart {
    const char* name;
    std::string (*run)();
} const kStarts[] = {
    {"fork and exec", [] { return ForkedProgram(true); }},
    {"posix_spawn", &SpawnedProgram},
    {"QProcess", &QProcessProgram},
    {"a shell command", &ShellCommand},
};

// Nothing the caller ignored or blocked reaches the program, nor anything else ignored.
TEST(ShellSignals, AProgramStartsWithNoSignalIgnoredOrBlocked)
{
    CallersSignals const caller;
    // What the harnesses did before: a plain fork and exec hands the caller's on.
    std::string const plain = ForkedProgram(false);
    for (int const signal : kIgnoredByTheCaller)
        EXPECT_NE(StatusMask(plain, "SigIgn").value_or(0) & SignalBit(signal), 0u) << strsignal(signal) << "\n" << plain;
    EXPECT_NE(StatusMask(plain, "SigBlk").value_or(0), 0u) << plain;
    for (SStart const& start : kStarts) {
        SCOPED_TRACE(start.name);
        std::string const status = start.run();
        EXPECT_EQ(StatusMask(status, "SigIgn"), 0u) << status;
        EXPECT_EQ(StatusMask(status, "SigBlk"), 0u) << status;
    }
}

// A signal a test ignores at start on purpose stays ignored, and it alone.
TEST(ShellSignals, ASignalIgnoredAtStartOnPurposeStaysIgnored)
{
    CallersSignals const caller;
    for (int const kept : {SIGHUP, SIGINT}) {
        benchtest::IgnoredAtStart const ignored(kept);
        for (SStart const& start : kStarts) {
            SCOPED_TRACE(std::string(start.name) + ", " + strsignal(kept));
            std::string const status = start.run();
            EXPECT_EQ(StatusMask(status, "SigIgn"), SignalBit(kept)) << status;
            EXPECT_EQ(StatusMask(status, "SigBlk"), 0u) << status;
        }
    }
    std::string const after = ForkedProgram(true);
    EXPECT_EQ(StatusMask(after, "SigIgn"), 0u) << "none kept once the test is done with it\n" << after;
}

} // namespace
