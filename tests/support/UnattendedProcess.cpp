#include "UnattendedProcess.h"

#include "ShellSignals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchtest {

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

} // namespace

pid_t StartUnattended(std::string const& program, std::vector<std::string> const& arguments,
                      std::vector<std::string> const& extra, std::filesystem::path const& output,
                      std::filesystem::path const& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string const& entry : extra)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        auto const replaced = [&](std::string const& given) { return NameOf(given) == NameOf(*entry); };
        if (std::none_of(extra.begin(), extra.end(), replaced))
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    TakeAShellsSignals(attributes);
    pid_t child = -1;
    if (posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void EndUnattended(pid_t child)
{
    kill(child, SIGTERM);
    // A server that does not end on its own in time is killed: a kill always ends it.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (pid_t ended = 0; ended == 0 || (ended < 0 && errno == EINTR); ended = waitpid(child, nullptr, WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline)
            kill(child, SIGKILL);
        usleep(10000);
    }
}

int WaitForExit(pid_t child, rusage* usage)
{
    int status = 0;
    rusage used{};
    while (wait4(child, &status, 0, &used) < 0)
        if (errno != EINTR)
            return -1;
    if (usage != nullptr)
        *usage = used;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace benchtest
