#include "internal/PatientRemoval.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace program_end::keeper
{

namespace
{

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the first line of `file` is the pid `owner`.
bool Names(int file, pid_t owner)
{
    char text[32] = {};
    const ssize_t got = pread(file, text, sizeof text - 1, 0);
    pid_t named = 0;
    const auto [end, failed] = std::from_chars(text, text + std::max<ssize_t>(got, 0), named);
    return failed == std::errc() && named == owner && (*end == '\n' || *end == '\0');
}

// Removes the lock's path while its lock is held and the path still names the locked file: a run
// that takes a lock nobody holds takes the lock first, so none can have made the path anew.
bool ReleaseLock(const SHeldLock& lock)
{
    if (lock.path.empty())
        return false;
    int file = lock.file;
    if (file < 0) {
        file = open(lock.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0 || flock(file, LOCK_EX | LOCK_NB) != 0 || !Names(file, lock.owner)) {
            if (file >= 0)
                close(file);
            return false;
        }
    }
    struct stat locked{};
    struct stat named{};
    const bool removed = fstat(file, &locked) == 0 && lstat(lock.path.c_str(), &named) == 0 &&
                         SameFile(locked, named) && unlink(lock.path.c_str()) == 0;
    if (file != lock.file)
        close(file);
    return removed;
}

} // namespace

SRemoval RemovePatiently(const std::vector<std::string>& folders, const SHeldLock& lock, const std::string& logs)
{
    if (folders.empty() && lock.path.empty() && logs.empty())
        return {true, false, false};
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0)
        return {};
    const pid_t remover = fork();
    if (remover == 0) {
        close(done[0]);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            close(fd);
        const bool lockRemoved = ReleaseLock(lock);
        std::error_code ignored;
        for (const std::string& folder : folders)
            std::filesystem::remove_all(folder, ignored);
        const bool logsExist = !logs.empty() && std::filesystem::is_directory(logs, ignored);
        const char answer[2] = {logsExist ? '1' : '0', lockRemoved ? '1' : '0'};
        [[maybe_unused]] const ssize_t written = write(done[1], answer, sizeof answer);
        _exit(0);
    }
    close(done[1]);
    SRemoval removal;
    pollfd answer{done[0], POLLIN, 0};
    const int patience = static_cast<int>(std::chrono::milliseconds(kRemovalPatience).count());
    char said[2] = {};
    if (remover > 0 && poll(&answer, 1, patience) > 0 && read(done[0], said, sizeof said) == sizeof said)
        removal = {true, said[0] == '1', said[1] == '1'};
    close(done[0]);
    if (remover > 0 && removal.finished)
        while (waitpid(remover, nullptr, 0) < 0 && errno == EINTR) {
        }
    return removal;
}

} // namespace program_end::keeper
