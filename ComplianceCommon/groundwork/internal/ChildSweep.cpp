#include "internal/ChildSweep.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace program_end::keeper
{

namespace
{

using Steady = std::chrono::steady_clock;

// How long the kills may take at most: only a process held in the kernel (a disk that does not
// answer) outlasts a kill, and a program's end must not wait for it for ever.
constexpr auto kKillPatience = std::chrono::seconds(10);
constexpr auto kLookPause = std::chrono::milliseconds(2);

// Asks `child` to end, or kills it, with the group it leads: a tool started in a group of its own
// leads it, and what it started there need not be its child.
void Signal(pid_t child, int signal)
{
    const std::optional<SProcess> state = ReadProcess(child);
    if (state && state->group == child)
        kill(-child, signal);
    kill(child, signal);
    if (signal == SIGTERM)
        kill(child, SIGCONT);
}

// Reaps those of `children` that have ended; the ones left.
std::vector<pid_t> ReapEnded(std::vector<pid_t> children)
{
    std::erase_if(children, [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, WNOHANG) == child;
    });
    return children;
}

} // namespace

std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    // A /proc of another pid namespace (one mounted before this process's was made) numbers
    // processes as that namespace does: its numbers are none of this process's, and none is used.
    char stat[256] = {};
    const int own = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    const ssize_t length = own >= 0 ? read(own, stat, sizeof stat - 1) : -1;
    if (own >= 0)
        close(own);
    pid_t self = 0;
    if (length <= 0 || std::from_chars(stat, stat + length, self).ec != std::errc() || self != getpid())
        return children;
    const int file = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return children;
    std::string text;
    char block[4096];
    for (ssize_t got = 0; (got = read(file, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(block, static_cast<std::size_t>(got));
    }
    close(file);
    for (std::string_view rest = text; !rest.empty();) {
        pid_t child = 0;
        const auto [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), child);
        if (failed == std::errc() && child > 0)
            children.push_back(child);
        rest.remove_prefix(std::min(rest.size(), static_cast<std::size_t>(end - rest.data()) + 1));
    }
    return children;
}

std::vector<SProcess> EndChildren(pid_t spared, Steady::duration grace)
{
    const auto others = [spared] {
        std::vector<pid_t> children = Children();
        std::erase(children, spared);
        return children;
    };
    std::vector<SProcess> found;
    for (pid_t child : others())
        if (std::optional<SProcess> state = ReadProcess(child); state && state->state != 'Z')
            found.push_back(std::move(*state));
    const Steady::time_point killFrom = Steady::now() + grace;
    const Steady::time_point giveUp = killFrom + kKillPatience;
    std::set<pid_t> asked;
    for (std::vector<pid_t> left = ReapEnded(others()); !left.empty() && Steady::now() < giveUp;
         left = ReapEnded(others())) {
        const bool kill = Steady::now() >= killFrom;
        for (pid_t child : left)
            if (kill || asked.insert(child).second)
                Signal(child, kill ? SIGKILL : SIGTERM);
        std::this_thread::sleep_for(kLookPause);
    }
    return found;
}

} // namespace program_end::keeper
