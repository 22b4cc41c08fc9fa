#include "HandlerSafeRemoval.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How deep it goes: a folder's entries are read into the stack, a buffer a level.
constexpr int kDeepest = 32;
constexpr std::size_t kEntriesRoom = 2048;
// Entries removed while the folder is read may make a reading skip others: read again.
constexpr int kReadings = 2;

bool IsDots(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void RemoveEntries(int folder, int depth) noexcept
{
    for (int reading = 0; reading < kReadings; ++reading) {
        if (lseek(folder, 0, SEEK_SET) != 0)
            return;
        alignas(dirent64) char entries[kEntriesRoom];
        for (ssize_t read = 0; (read = getdents64(folder, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < read;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                if (IsDots(entry->d_name) || unlinkat(folder, entry->d_name, 0) == 0 || errno != EISDIR)
                    continue;
                const int below = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below < 0)
                    continue;
                if (depth < kDeepest)
                    RemoveEntries(below, depth + 1);
                close(below);
                unlinkat(folder, entry->d_name, AT_REMOVEDIR);
            }
        }
    }
}

} // namespace

void RemoveInHandler(const char* path) noexcept
{
    if (path[0] == '\0' || unlink(path) == 0 || errno != EISDIR)
        return;
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    RemoveEntries(folder, 0);
    close(folder);
    rmdir(path);
}
