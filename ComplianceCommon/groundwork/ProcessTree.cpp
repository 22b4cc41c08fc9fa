#include "groundwork/ProcessTree.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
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

std::vector<SProcess> ProcessGroup(pid_t group)
{
    std::vector<SProcess> members;
    EachProcess([&](SProcess process) {
        if (process.group == group)
            members.push_back(std::move(process));
    });
    return members;
}
