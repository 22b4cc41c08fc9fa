// A preloaded stand-in for a share whose server went away: every removal of a folder (rmdir, or
// unlinkat and remove of one) below the folder HUNG_REMOVALS_BELOW names does not return until the
// file HUNG_REMOVALS_RELEASE names is there (or after longer than any test waits); the first that
// waits makes the file HUNG_REMOVALS_MARK names. Other removals go through: a run removes no folder
// of its reports before its report is written.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kLongestHang = std::chrono::seconds(300);

// `name` as a path from the folder `folder` (a descriptor) names.
std::string PathAt(int folder, const char* name)
{
    if (name == nullptr)
        return {};
    if (name[0] == '/' || folder == AT_FDCWD) {
        char here[PATH_MAX] = {};
        if (name[0] != '/' && getcwd(here, sizeof here) != nullptr)
            return std::string(here) + "/" + name;
        return name;
    }
    char link[64];
    char target[PATH_MAX] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) + "/" + name : std::string(name);
}

bool IsFolder(const std::string& path)
{
    struct stat kind{};
    return lstat(path.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode);
}

void HangIfBelow(const std::string& path)
{
    const char* below = std::getenv("HUNG_REMOVALS_BELOW");
    const char* release = std::getenv("HUNG_REMOVALS_RELEASE");
    if (below == nullptr || release == nullptr || path.rfind(std::string(below) + "/", 0) != 0)
        return;
    const int saved = errno;
    if (const char* mark = std::getenv("HUNG_REMOVALS_MARK"))
        if (const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644); made >= 0)
            close(made);
    const auto end = std::chrono::steady_clock::now() + kLongestHang;
    while (access(release, F_OK) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    errno = saved;
}

template <class Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    if ((flags & AT_REMOVEDIR) != 0)
        HangIfBelow(PathAt(folder, path));
    return next(folder, path, flags);
}

extern "C" int rmdir(const char* path)
{
    static const auto next = Next<int (*)(const char*)>("rmdir");
    HangIfBelow(PathAt(AT_FDCWD, path));
    return next(path);
}

extern "C" int remove(const char* path)
{
    static const auto next = Next<int (*)(const char*)>("remove");
    if (const std::string full = PathAt(AT_FDCWD, path); IsFolder(full))
        HangIfBelow(full);
    return next(path);
}
