#include "groundwork/ConsoleInput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class Call { Getch, QueryGetch };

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

// Child side: standard input is the terminal's slave. Waits for the parent's
// go, then for the typed line to arrive (canonical mode), then calls.
[[noreturn]] void RunOnTerminal(const KeyCase& row, int goFd, int resultFd)
{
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
    Outcome outcome;
    if (row.call == Call::Getch) {
        outcome.value = oss_getch();
        outcome.engaged = true;
    } else if (const auto key = oss_query_getch()) {
        outcome.value = *key;
        outcome.engaged = true;
    }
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
        EXPECT_EQ(read(resultPipe[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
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

TEST(ConsoleInput, NoCodePagesOnThisPlatform)
{
    EXPECT_EQ(oss_get_current_code_page(), 0u);
    EXPECT_EQ(oss_utf8_code_page_number(), 0u);
    oss_set_current_code_page(65001);
    EXPECT_EQ(oss_get_current_code_page(), 0u);
}

} // namespace
