#include "groundwork/ProcessTree.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// The parent named in /proc/<pid>/stat, after the program's name (which may hold anything); 0
// when it cannot be read.
pid_t ParentOf(const std::filesystem::path& stat)
{
    std::ifstream file(stat);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t nameEnd = text.rfind(')');
    // ") <state> <ppid>"
    if (nameEnd == std::string::npos || nameEnd + 4 >= text.size())
        return 0;
    return static_cast<pid_t>(std::strtol(text.c_str() + nameEnd + 4, nullptr, 10));
}

} // namespace

std::vector<pid_t> ProcessTree(pid_t root)
{
    namespace fs = std::filesystem;
    std::multimap<pid_t, pid_t> children;
    bool rootRuns = false;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        if (name.empty() || *end != '\0')
            continue;
        rootRuns = rootRuns || pid == root;
        if (const pid_t parent = ParentOf(entry.path() / "stat"); parent > 0)
            children.emplace(parent, static_cast<pid_t>(pid));
    }
    std::vector<pid_t> tree;
    if (!rootRuns)
        return tree;
    tree.push_back(root);
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next]);
        for (auto child = first; child != last; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

void SignalProcessTree(pid_t root, int signal)
{
    // The tree first: a parent that ends leaves its children to another.
    const std::vector<pid_t> tree = ProcessTree(root);
    for (pid_t process : tree)
        kill(process, signal);
    if (tree.empty())
        kill(root, signal);
}
