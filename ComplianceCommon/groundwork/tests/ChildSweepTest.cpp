// What a parent's children leave, ended as the program's keeper ends it: every child but the one
// spared, with all they start or let go (also in sessions of their own, which the subreaper is
// handed), asked first and killed once the grace has passed; nothing is left, and each is reaped.
#include "internal/ChildSweep.h"

#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using program_end::keeper::Children;
using program_end::keeper::EndChildren;

constexpr auto kGrace = std::chrono::milliseconds(300);

// What a child does until it is ended.
enum class EChild {
    EndsWhenAsked,     // the default meaning of SIGTERM
    ShrugsOffTheAsk,   // ignores SIGTERM
    Stopped,           // stopped (Ctrl-Z) before the end comes
    LetsADaemonGo,     // starts a helper in a session of its own and ends: the helper is handed over
    StartsOthers,      // starts processes all the while
    LeadsItsGroup,     // in a group of its own, with a member that is not the parent's child
};

[[noreturn]] void Sleep()
{
    for (;;)
        pause();
}

void Start(EChild shape, int ready)
{
    if (fork() != 0)
        return;
    switch (shape) {
    case EChild::EndsWhenAsked:
        break;
    case EChild::ShrugsOffTheAsk:
        signal(SIGTERM, SIG_IGN);
        break;
    case EChild::Stopped: {
        [[maybe_unused]] const ssize_t told = write(ready, "x", 1);
        raise(SIGSTOP);
        Sleep();
    }
    case EChild::LetsADaemonGo:
        if (fork() == 0) {
            setsid();
            signal(SIGTERM, SIG_IGN);
            [[maybe_unused]] const ssize_t said = write(ready, "x", 1);
            Sleep();
        }
        _exit(0);
    case EChild::StartsOthers:
        for (int started = 0; started < 300; ++started) {
            if (fork() == 0)
                Sleep();
            if (started == 10 && write(ready, "x", 1) != 1)
                _exit(2);
            usleep(100);
        }
        Sleep();
    case EChild::LeadsItsGroup:
        setpgid(0, 0);
        if (fork() == 0) {
            if (fork() == 0)
                Sleep();
            Sleep();
        }
        usleep(1000);
        break;
    }
    [[maybe_unused]] const ssize_t said = write(ready, "x", 1);
    Sleep();
}

// Runs `shapes` below a subreaper of the test's own, with a spared child beside them, and ends
// them there: the subreaper's exit code says what was left (0: nothing but the spared child, which
// runs on; 1: something else; 2: the spared child was ended too).
int EndInASubreaper(const std::vector<EChild>& shapes)
{
    const pid_t reaper = fork();
    if (reaper == 0) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int ready[2];
        if (pipe(ready) != 0)
            _exit(3);
        const pid_t spared = fork();
        if (spared == 0)
            Sleep();
        for (EChild shape : shapes)
            Start(shape, ready[1]);
        for (std::size_t told = 0; told < shapes.size(); ++told) {
            char nothing = 0;
            if (read(ready[0], &nothing, 1) != 1)
                _exit(3);
        }
        EndChildren(spared, kGrace);
        const std::vector<pid_t> left = Children();
        const bool sparedRuns = kill(spared, 0) == 0 && waitpid(spared, nullptr, WNOHANG) == 0;
        kill(spared, SIGKILL);
        waitpid(spared, nullptr, 0);
        _exit(!sparedRuns ? 2 : left.size() == 1 && left.front() == spared ? 0 : 1);
    }
    int status = 0;
    if (reaper < 0 || waitpid(reaper, &status, 0) != reaper || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ChildSweep, NothingIsLeftButTheSparedChild)
{
    const struct {
        const char* name;
        std::vector<EChild> shapes;
    } rows[] = {
        {"one that ends when asked", {EChild::EndsWhenAsked}},
        {"one that shrugs off the ask", {EChild::ShrugsOffTheAsk}},
        {"one that is stopped", {EChild::Stopped}},
        {"a daemon a child let go", {EChild::LetsADaemonGo}},
        {"one that starts others all the while", {EChild::StartsOthers}},
        {"one that leads its group", {EChild::LeadsItsGroup}},
        {"all of them", {EChild::EndsWhenAsked, EChild::ShrugsOffTheAsk, EChild::Stopped, EChild::LetsADaemonGo,
                         EChild::StartsOthers, EChild::LeadsItsGroup}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EndInASubreaper(row.shapes), 0) << "1: something was left; 2: the spared child was ended";
    }
}

// A child asked to end that does so is not killed: it ends by the ask, well within the grace.
TEST(ChildSweep, AChildThatEndsWhenAskedIsNotKilled)
{
    const pid_t reaper = fork();
    if (reaper == 0) {
        int told[2];
        if (pipe(told) != 0)
            _exit(3);
        static int asked = -1;
        asked = told[1];
        if (fork() == 0) {
            signal(SIGTERM, [](int) {
                [[maybe_unused]] const ssize_t said = write(asked, "T", 1);
                _exit(0);
            });
            [[maybe_unused]] const ssize_t said = write(told[1], "x", 1);
            Sleep();
        }
        char got = 0;
        if (read(told[0], &got, 1) != 1)
            _exit(3);
        EndChildren(0, std::chrono::seconds(60));
        _exit(read(told[0], &got, 1) == 1 && got == 'T' && Children().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(reaper, &status, 0), reaper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child was killed without being asked";
}

} // namespace
