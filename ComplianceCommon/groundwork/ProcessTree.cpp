#include "groundwork/ProcessTree.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Longer than any stat line: the name is at most 64 bytes, the 50-odd numbers after it at most 20
// digits each.
constexpr std::size_t kStatRoom = 1280;
// The exit status is the forty-eighth field after the parent's.
constexpr int kParentToExitStatus = 48;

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
    std::string_view fields = parent;
    for (int skipped = 0; skipped < kParentToExitStatus && !fields.empty(); ++skipped) {
        const std::size_t space = fields.find(' ');
        fields = space == std::string_view::npos ? std::string_view() : fields.substr(space + 1);
    }
    std::from_chars(fields.data(), fields.data() + fields.size(), process.exitStatus);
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
    std::multimap<pid_t, SProcess> children;
    std::optional<SProcess> top;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const std::string_view name = entry->d_name;
            std::size_t used = 0;
            const pid_t pid = LeadingPid(name, used);
            if (pid == 0 || used != name.size())
                continue;
            std::optional<SProcess> process = ReadProcess(pid);
            if (!process)
                continue;
            if (pid == root)
                top = *process;
            else
                children.emplace(process->parent, std::move(*process));
        }
        closedir(proc);
    }
    std::vector<SProcess> tree;
    if (!top)
        return tree;
    tree.push_back(std::move(*top));
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next].pid);
        for (auto child = first; child != last; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

void SignalProcessTree(pid_t root, int signal) noexcept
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
}
