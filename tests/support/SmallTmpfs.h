#pragma once
// A full disk for tests: a memory file system of a few kilobytes mounted on a fresh folder of the
// sandbox. Only an account that may mount one gets it (root, where the machine allows it); the
// others get the stand-in below, a limit on the size of the files a child process writes.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace benchtest {

class SmallTmpfs
{
public:
    explicit SmallTmpfs(std::size_t bytes);
    // Unmounts it and removes the folder.
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return m_Mounted; }
    const std::filesystem::path& Folder() const { return m_Folder; }
    // Takes the room that is left, so that the next write there is refused.
    void Fill() const;

private:
    std::filesystem::path m_Folder;
    bool m_Mounted = false;
};

// The stand-in: runs body in a child process whose files cannot grow beyond limit bytes (a write
// past it is refused with "File too large") and gives back the text body returned.
std::string InChildWithFileSizeLimit(std::size_t limit, const std::function<std::string()>& body);

} // namespace benchtest
