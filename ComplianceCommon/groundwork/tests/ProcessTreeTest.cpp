// The processes of a group, read from /proc while processes come and go: one that ends while its
// state is read is only gone, and nothing throws (the reading also runs in a forked child of a
// threaded program, where an exception would end the program by abort).
#include "groundwork/ProcessTree.h"

#include "groundwork/Clock.h"
#include "ProcessMoments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kZombieStat[] = "4242 (sh) Z 100 4242 100 0 -1 4227084 0 0 0 0 0 0 0 0 20 0 1 0 123 0 0 "
                               "18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 768";

TEST(ProcessStat, ReadsTheStateAndTheParentAfterAnyName)
{
    const struct {
        const char* text;
        std::optional<SProcess> read;
    } rows[] = {
        {"123 (sh) S 45 123 45 34816 123 4194560 117", SProcess{123, 'S', 45, "sh"}},
        {"7 (a (b) c) R 1 7", SProcess{7, 'R', 1, "a (b) c"}},
        {"8 ()) ) Z 2", SProcess{8, 'Z', 2, ")) "}},
        {"9 (init) S 0 1", SProcess{9, 'S', 0, "init"}},
        {"10 (x) S 3", SProcess{10, 'S', 3, "x"}},
        {"", std::nullopt},
        {"123", std::nullopt},
        {"123 (sh", std::nullopt},
        {"123 (sh) S", std::nullopt},
        {"123 (sh) S x", std::nullopt},
        {"123 (sh) S 4x", std::nullopt},
        {"123 (sh) S -4", std::nullopt},
        {"123(sh) S 4", std::nullopt},
        {"x (sh) S 4", std::nullopt},
        {"0 (sh) S 4", std::nullopt},
        {"12 )sh( S 4", std::nullopt},
        // Ended with 3: the status is the last of the 52 fields; its start, the twenty-second.
        {kZombieStat, SProcess{4242, 'Z', 100, "sh", 3 << 8, 123}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<SProcess> read = ParseProcessStat(row.text);
        ASSERT_EQ(read.has_value(), row.read.has_value());
        if (read) {
            EXPECT_EQ(read->pid, row.read->pid);
            EXPECT_EQ(read->state, row.read->state);
            EXPECT_EQ(read->parent, row.read->parent);
            EXPECT_EQ(read->name, row.read->name);
            EXPECT_EQ(read->exitStatus, row.read->exitStatus);
            EXPECT_EQ(read->startTime, row.read->startTime);
        }
    }
}

// A child of the test that sleeps until it is killed, in a process group of its own; with
// `grandchild`, it starts one that does so too. Whatever the test leaves, the group is killed at
// the end.
class Sleeper
{
public:
    explicit Sleeper(bool grandchild)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0) {
            setpgid(0, 0);
            close(ready[0]);
            if (grandchild && fork() == 0) {
                close(ready[1]);
                for (;;)
                    pause();
            }
            close(ready[1]);
            for (;;)
                pause();
        }
        setpgid(m_Pid, m_Pid);
        close(ready[1]);
        // The pipe closes once the child and its own child hold it no more: both run.
        char nothing = 0;
        while (read(ready[0], &nothing, 1) > 0) {
        }
        close(ready[0]);
    }
    ~Sleeper()
    {
        if (m_Pid <= 0)
            return;
        kill(-m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
};

// True once the process is gone or has ended and waits to be reaped; a signal reaches another
// process in its own time.
bool Ends(pid_t process)
{
    const Deadline patience(std::chrono::seconds(60));
    for (;;) {
        const std::optional<SProcess> state = ReadProcess(process);
        if (!state || state->state == 'Z')
            return true;
        if (patience.expired())
            return false;
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<pid_t> Pids(const std::vector<SProcess>& processes)
{
    std::vector<pid_t> pids;
    for (const SProcess& process : processes)
        pids.push_back(process.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A process that ends after its state file was opened and before it was read is left out of the
// reading, which goes on with the others; the group is whole.
TEST(ProcessGroup, AProcessThatEndsWhileItsStateIsReadIsOnlyGone)
{
    const Sleeper root(true);
    const Sleeper passing(false);
    ASSERT_GT(root.Pid(), 0);
    ASSERT_GT(passing.Pid(), 0);
    groundworktest::EndWhileItsStateIsRead(passing.Pid());
    std::vector<SProcess> group;
    EXPECT_NO_THROW(group = ProcessGroup(root.Pid()));
    const bool ended = groundworktest::EndedWhileItsStateWasRead();
    groundworktest::EndWhileItsStateIsRead(0);
    EXPECT_TRUE(ended) << "the reading did not read its state";
    ASSERT_EQ(group.size(), 2u);
    EXPECT_TRUE(std::any_of(group.begin(), group.end(), [&](const SProcess& p) { return p.pid == root.Pid(); }));
    EXPECT_TRUE(std::any_of(group.begin(), group.end(), [&](const SProcess& p) { return p.parent == root.Pid(); }));
    EXPECT_EQ(ProcessGroup(passing.Pid()).size(), 0u) << "gone";
    kill(-root.Pid(), SIGKILL);
    for (const pid_t process : Pids(group))
        EXPECT_TRUE(Ends(process)) << process << " was left running";
}

// A child that has ended and waits to be reaped reads as such, with the status waitpid will give.
TEST(ProcessStat, AnEndedChildReadsWithItsExitStatus)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(3);
    ASSERT_GT(child, 0);
    std::optional<SProcess> read;
    const Deadline patience(std::chrono::seconds(60));
    while (!patience.expired() && (!(read = ReadProcess(child)) || read->state != 'Z'))
        Clock::real_sleep_for(std::chrono::milliseconds(5));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->state, 'Z');
    EXPECT_EQ(read->exitStatus, status);
    EXPECT_TRUE(WIFEXITED(read->exitStatus) && WEXITSTATUS(read->exitStatus) == 3);
}

// Processes that start and end all the while (a busy bench computer) are missed or found, never
// taken for the root's or its children's.
TEST(ProcessGroup, ProcessesThatComeAndGoBesideAreNoPartOfIt)
{
    const Sleeper root(true);
    ASSERT_GT(root.Pid(), 0);
    const pid_t churn = fork();
    if (churn == 0) {
        for (;;) {
            const pid_t passing = fork();
            if (passing == 0)
                _exit(0);
            waitpid(passing, nullptr, 0);
        }
    }
    constexpr int kWalks = 100;
    int whole = 0;
    for (int walk = 0; walk < kWalks; ++walk) {
        std::vector<SProcess> group;
        EXPECT_NO_THROW(group = ProcessGroup(root.Pid()));
        whole += group.size() == 2 &&
                 std::any_of(group.begin(), group.end(), [&](const SProcess& p) { return p.pid == root.Pid(); });
    }
    kill(churn, SIGKILL);
    waitpid(churn, nullptr, 0);
    EXPECT_EQ(whole, kWalks);
}

} // namespace
