#include "RowHomes.h"

#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>

namespace benchmatrix {

bool IsMemoryFolderWithRoom(const std::filesystem::path& folder, std::uint64_t room)
{
    struct statfs system {};
    struct statvfs space {};
    if (statfs(folder.c_str(), &system) != 0 || system.f_type != TMPFS_MAGIC || statvfs(folder.c_str(), &space) != 0 ||
        access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= room;
}

std::filesystem::path RowHomesFolder(unsigned rowsAtOnce)
{
    const char* chosen = std::getenv("TMPDIR");
    const std::filesystem::path memory = "/dev/shm";
    if ((chosen == nullptr || *chosen == 0) && IsMemoryFolderWithRoom(memory, rowsAtOnce * kRowHomeRoom))
        return memory;
    return std::filesystem::temp_directory_path();
}

} // namespace benchmatrix
