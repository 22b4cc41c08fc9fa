#include "groundwork/ProcessTree.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Longer than any stat line: the name is at most 64 bytes, the 50-odd numbers after it at most 20
// digits each.
constexpr std::size_t kStatRoom = 1280;
// The process group is the field after the parent's, the start time the eighteenth, the exit
// status the forty-eighth.
constexpr int kParentToGroup = 1;
constexpr int kParentToStartTime = 18;
constexpr int kParentToExitStatus = 48;
// How many looks a kill takes at most for processes started before the ones it stopped: each finds
// only what was started just as the look before stopped their parents.
constexpr int kKillLooks = 16;

// A pid from the start of `text` (a folder's name, the stat line's first field); 0 when none.
pid_t LeadingPid(std::string_view text, std::size_t& used)
{
    pid_t pid = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), pid);
    used = static_cast<std::size_t>(end - text.data());
    return failed == std::errc() && pid > 0 ? pid : 0;
}

} // namespace

std::optional<SProcess> ParseProcessStat(std::string_view text)
{
    std::size_t used = 0;
    SProcess process;
    process.pid = LeadingPid(text, used);
    // The name may hold anything, ")" too: it ends at the last one.
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (process.pid == 0 || open != used + 1 || text[used] != ' ' || close == std::string_view::npos || close < open)
        return std::nullopt;
    // ") <state> <parent>"
    const std::string_view rest = text.substr(close + 1);
    if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ')
        return std::nullopt;
    process.state = rest[1];
    const std::string_view parent = rest.substr(3);
    const auto [end, failed] = std::from_chars(parent.data(), parent.data() + parent.size(), process.parent);
    if (failed != std::errc() || process.parent < 0 || (end != parent.data() + parent.size() && *end != ' '))
        return std::nullopt;
    process.name = std::string(text.substr(open + 1, close - open - 1));
    // The fields from the parent's on, `count` of them passed.
    std::string_view fields = parent;
    int passed = 0;
    const auto field = [&fields, &passed](int count) {
        for (; passed < count && !fields.empty(); ++passed) {
            const std::size_t space = fields.find(' ');
            fields = space == std::string_view::npos ? std::string_view() : fields.substr(space + 1);
        }
        return fields;
    };
    const std::string_view group = field(kParentToGroup);
    std::from_chars(group.data(), group.data() + group.size(), process.group);
    const std::string_view start = field(kParentToStartTime);
    std::from_chars(start.data(), start.data() + start.size(), process.startTime);
    const std::string_view status = field(kParentToExitStatus);
    std::from_chars(status.data(), status.data() + status.size(), process.exitStatus);
    return process;
}

std::optional<SProcess> ReadProcess(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[kStatRoom];
    ssize_t got = 0;
    while ((got = read(file, text, sizeof text)) < 0 && errno == EINTR) {
    }
    close(file);
    if (got <= 0)
        return std::nullopt;
    std::optional<SProcess> process = ParseProcessStat(std::string_view(text, static_cast<std::size_t>(got)));
    return process && process->pid == pid ? process : std::nullopt;
}

std::vector<SProcess> ProcessTree(pid_t root)
{
    SProcess top;
    top.pid = root;
    return ProcessTrees({top});
}

namespace {

// Every process that runs now, as /proc lists them (one that ends meanwhile is missed, and gone).
template <class Take>
void EachProcess(Take&& take)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return;
    while (const dirent* entry = readdir(proc)) {
        const std::string_view name = entry->d_name;
        std::size_t used = 0;
        const pid_t pid = LeadingPid(name, used);
        if (pid == 0 || used != name.size())
            continue;
        if (std::optional<SProcess> process = ReadProcess(pid))
            take(std::move(*process));
    }
    closedir(proc);
}

} // namespace

std::vector<SProcess> ProcessTrees(const std::vector<SProcess>& roots)
{
    std::multimap<pid_t, SProcess> children;
    std::map<pid_t, SProcess> listed;
    EachProcess([&](SProcess process) {
        children.emplace(process.parent, process);
        listed.emplace(process.pid, std::move(process));
    });
    std::vector<SProcess> tree;
    std::set<pid_t> taken;
    for (const SProcess& root : roots) {
        const auto found = listed.find(root.pid);
        if (found != listed.end() && (root.startTime == 0 || found->second.startTime == root.startTime) &&
            taken.insert(root.pid).second)
            tree.push_back(found->second);
    }
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next].pid);
        for (auto child = first; child != last; ++child)
            if (taken.insert(child->second.pid).second)
                tree.push_back(child->second);
    }
    return tree;
}

std::vector<SProcess> ProcessGroup(pid_t group)
{
    std::vector<SProcess> members;
    EachProcess([&](SProcess process) {
        if (process.group == group)
            members.push_back(std::move(process));
    });
    return members;
}

bool StillRuns(const SProcess& process)
{
    const std::optional<SProcess> now = ReadProcess(process.pid);
    return now && now->startTime == process.startTime && now->state != 'Z' && now->state != 'X';
}

namespace {

// Sends `signal` to `process` while its pid names it still: through a handle on the process that
// had the pid when its start time was read, where the system has them.
void SignalTheSame(const SProcess& process, int signal)
{
    const auto same = [&process] {
        const std::optional<SProcess> now = ReadProcess(process.pid);
        return now && (process.startTime == 0 || now->startTime == process.startTime);
    };
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, process.pid, 0));
    if (handle < 0) {
        // Without a handle (an older system, no descriptor left): the pid, once seen to be the same.
        if (errno != ESRCH && same())
            kill(process.pid, signal);
        return;
    }
    if (same())
        syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0);
    close(handle);
}

} // namespace

std::vector<SProcess> SignalProcessTree(pid_t root, int signal) noexcept
{
    // The tree first: a parent that ends leaves its children to another.
    std::vector<SProcess> tree;
    try {
        tree = ProcessTree(root);
    } catch (...) {
        // No memory for the walk: the root at least.
    }
    for (const SProcess& process : tree)
        kill(process.pid, signal);
    if (tree.empty())
        kill(root, signal);
    return tree;
}

std::vector<SProcess> KillProcessTrees(const std::vector<SProcess>& roots) noexcept
{
    // Stopped first, each where it is: a stopped process starts no other, and what it started
    // stays below it for the next look. Killed once a look finds none new.
    std::vector<SProcess> held;
    try {
        std::vector<SProcess> looked = roots;
        for (int look = 0; look < kKillLooks; ++look) {
            const std::size_t before = held.size();
            for (const SProcess& process : ProcessTrees(looked)) {
                const auto same = [&process](const SProcess& other) { return other.pid == process.pid; };
                if (std::none_of(held.begin(), held.end(), same)) {
                    SignalTheSame(process, SIGSTOP);
                    held.push_back(process);
                }
            }
            if (held.size() == before)
                break;
            looked = held;
        }
    } catch (...) {
        // No memory for the looks: the roots at least, with what is held.
        for (const SProcess& process : roots)
            SignalTheSame(process, SIGKILL);
    }
    for (const SProcess& process : held)
        SignalTheSame(process, SIGKILL);
    return held;
}
