#include "ProcessMoments.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<pid_t> g_EndsWhileRead{0};
std::atomic<bool> g_EndedWhileRead{false};

std::function<void()>& ToolStartStep()
{
    static std::function<void()> step;
    return step;
}

struct SRemovalStep {
    std::string path;
    std::function<void()> step;
};

SRemovalStep& RemovalStep()
{
    static SRemovalStep step;
    return step;
}

// Whether `file` is open on /proc/<process>/stat.
bool IsStateOf(int file, pid_t process)
{
    char link[64];
    char expected[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file);
    std::snprintf(expected, sizeof expected, "/proc/%d/stat", static_cast<int>(process));
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 && static_cast<std::size_t>(length) == std::strlen(expected) &&
           std::memcmp(target, expected, static_cast<std::size_t>(length)) == 0;
}

} // namespace

namespace groundworktest {

void EndWhileItsStateIsRead(pid_t process)
{
    g_EndedWhileRead = false;
    g_EndsWhileRead = process;
}

bool EndedWhileItsStateWasRead()
{
    return g_EndedWhileRead.load();
}

void AtToolStart(std::function<void()> step)
{
    ToolStartStep() = std::move(step);
}

void BeforeRemoving(std::string path, std::function<void()> step)
{
    RemovalStep() = {std::move(path), std::move(step)};
}

} // namespace groundworktest

extern "C" ssize_t read(int file, void* buffer, size_t size)
{
    if (const pid_t process = g_EndsWhileRead.load(std::memory_order_relaxed);
        process != 0 && IsStateOf(file, process) && g_EndsWhileRead.exchange(0) == process) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
        g_EndedWhileRead = true;
    }
    return syscall(SYS_read, file, buffer, size);
}

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[]);
    static const auto spawn = reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    const int failed = spawn(pid, path, actions, attributes, argv, envp);
    if (failed == 0 && ToolStartStep())
        ToolStartStep()();
    return failed;
}

extern "C" int unlink(const char* path)
{
    if (SRemovalStep& removal = RemovalStep(); removal.step && removal.path == path) {
        const std::function<void()> step = std::move(removal.step);
        removal.step = nullptr;
        step();
    }
    return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
