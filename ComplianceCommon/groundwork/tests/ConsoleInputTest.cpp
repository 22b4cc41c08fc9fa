#include "groundwork/ConsoleInput.h"

#include "BackgroundJob.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class Call { Getch, QueryGetch, MayBeWaiting };

struct KeyCase {
    const char* name;
    Call call;
    std::string typed;      // written to the terminal before the call
    bool hangUp;            // the terminal closes before the call (end of input)
    std::optional<int> expected;
};

// What the child on the terminal reports back.
struct Outcome {
    int value = -2;
    bool engaged = false;
    bool attributesKept = false;
};

bool SameAttributes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
           && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

Outcome Called(Call call)
{
    Outcome outcome;
    if (call == Call::Getch) {
        outcome.value = oss_getch();
        outcome.engaged = true;
    } else if (call == Call::MayBeWaiting) {
        outcome.value = oss_key_may_be_waiting() ? 1 : 0;
        outcome.engaged = true;
    } else if (const auto key = oss_query_getch()) {
        outcome.value = *key;
        outcome.engaged = true;
    }
    return outcome;
}

// Child side: standard input is the terminal's slave. Waits for the parent's
// go, then for the typed line to arrive (canonical mode), then calls.
[[noreturn]] void RunOnTerminal(const KeyCase& row, int goFd, int resultFd)
{
    benchtest::TakeAShellsSignals();
    std::signal(SIGHUP, SIG_IGN);
    if (write(resultFd, "r", 1) != 1)
        _exit(2);
    char go = 0;
    if (read(goFd, &go, 1) != 1)
        _exit(2);
    if (!row.typed.empty()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);
    }
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    Outcome outcome = Called(row.call);
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    outcome.attributesKept = SameAttributes(before, after);
    const bool written = write(resultFd, &outcome, sizeof outcome) == sizeof outcome;
    _exit(written ? 0 : 3);
}

Outcome RunCase(const KeyCase& row)
{
    int goPipe[2];
    int resultPipe[2];
    EXPECT_EQ(pipe(goPipe), 0);
    EXPECT_EQ(pipe(resultPipe), 0);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        close(goPipe[1]);
        close(resultPipe[0]);
        RunOnTerminal(row, goPipe[0], resultPipe[1]);
    }
    close(goPipe[0]);
    close(resultPipe[1]);
    Outcome outcome;
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
    } else {
        // The child owns the terminal once it says so; closing the master
        // earlier would fail its set-up.
        char ready = 0;
        EXPECT_EQ(read(resultPipe[0], &ready, 1), 1);
        if (!row.typed.empty()) {
            EXPECT_EQ(write(master, row.typed.data(), row.typed.size()),
                      static_cast<ssize_t>(row.typed.size()));
        }
        if (row.hangUp) {
            close(master);
            master = -1;
        }
        EXPECT_EQ(write(goPipe[1], "g", 1), 1);
        // A call that waits for ever fails the test, not the test run.
        constexpr int kPatienceMs = 60000;
        pollfd result{resultPipe[0], POLLIN, 0};
        if (poll(&result, 1, kPatienceMs) != 1) {
            ADD_FAILURE() << "no outcome in time";
            kill(child, SIGKILL);
        } else {
            EXPECT_EQ(read(resultPipe[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    if (master >= 0)
        close(master);
    close(goPipe[1]);
    close(resultPipe[0]);
    return outcome;
}

TEST(ConsoleInput, KeysReadFromAPseudoTerminal)
{
    const KeyCase cases[] = {
        {"getch reads a typed byte", Call::Getch, "x\n", false, 'x'},
        {"getch gives a high byte as unsigned", Call::Getch, "\xE9\n", false, 0xE9},
        {"getch at end of input gives EOF", Call::Getch, "", true, EOF},
        {"query finds a waiting byte", Call::QueryGetch, "q\n", false, 'q'},
        {"query without input is empty", Call::QueryGetch, "", false, std::nullopt},
        // The count cannot see the keys of a line not yet ended.
        {"a terminal may always hold a key", Call::MayBeWaiting, "", false, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = RunCase(row);
        ASSERT_EQ(outcome.engaged, row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(outcome.value, *row.expected);
        }
        if (!row.hangUp) {
            EXPECT_TRUE(outcome.attributesKept);
        }
    }
}

// A job in its terminal's background would be stopped by the terminal as soon as it changed the
// terminal's modes or read it: it reads no key (one typed stays for the foreground), changes no
// mode and is not stopped, as if no key were typed.
TEST(ConsoleInput, AJobInTheBackgroundReadsNoKeyAndKeepsTheModes)
{
    const KeyCase cases[] = {
        {"getch gives EOF", Call::Getch, "x\n", false, EOF},
        {"query is empty", Call::QueryGetch, "q\n", false, std::nullopt},
        {"no key may be waiting", Call::MayBeWaiting, "w\n", false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const benchtest::SBackgroundCall called = benchtest::CallInTheBackground(
            [&row](int controller) {
                return write(controller, row.typed.data(), row.typed.size()) ==
                       static_cast<ssize_t>(row.typed.size());
            },
            [&row] {
                const Outcome outcome = Called(row.call);
                return std::string(reinterpret_cast<const char*>(&outcome), sizeof outcome);
            });
        ASSERT_TRUE(called.done);
        EXPECT_FALSE(called.stopped);
        EXPECT_TRUE(SameAttributes(called.before, called.after));
        EXPECT_TRUE(called.keyLeft);
        if (called.outcome.size() != sizeof(Outcome))
            continue;
        Outcome outcome;
        std::memcpy(&outcome, called.outcome.data(), sizeof outcome);
        ASSERT_EQ(outcome.engaged, row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(outcome.value, *row.expected);
        }
    }
}

// Standard input replaced by another descriptor for one test.
class StandardInputFrom
{
public:
    explicit StandardInputFrom(int descriptor) : m_Saved(dup(STDIN_FILENO))
    {
        dup2(descriptor, STDIN_FILENO);
        close(descriptor);
        std::setvbuf(stdin, nullptr, _IONBF, 0);
    }
    ~StandardInputFrom()
    {
        dup2(m_Saved, STDIN_FILENO);
        close(m_Saved);
        clearerr(stdin);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int m_Saved;
};

// Piped answers: the byte count says what waits, and the query takes it byte by byte.
TEST(ConsoleInput, PipedBytesAreCountedAndTaken)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    StandardInputFrom input(pipeEnds[0]);
    EXPECT_FALSE(oss_key_may_be_waiting());
    EXPECT_EQ(oss_query_getch(), std::nullopt);
    ASSERT_EQ(write(pipeEnds[1], "ab", 2), 2);
    EXPECT_TRUE(oss_key_may_be_waiting());
    EXPECT_EQ(oss_query_getch(), std::optional<int>('a'));
    EXPECT_EQ(oss_query_getch(), std::optional<int>('b'));
    EXPECT_FALSE(oss_key_may_be_waiting());
    close(pipeEnds[1]);
    EXPECT_FALSE(oss_key_may_be_waiting());
    EXPECT_EQ(oss_query_getch(), std::nullopt);
}

TEST(ConsoleInput, NothingWaitsOnTheNullDevice)
{
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    StandardInputFrom input(null);
    EXPECT_FALSE(oss_key_may_be_waiting());
    EXPECT_EQ(oss_query_getch(), std::nullopt);
}

TEST(ConsoleInput, NoCodePagesOnThisPlatform)
{
    EXPECT_EQ(oss_get_current_code_page(), 0u);
    EXPECT_EQ(oss_utf8_code_page_number(), 0u);
    oss_set_current_code_page(65001);
    EXPECT_EQ(oss_get_current_code_page(), 0u);
}

} // namespace
