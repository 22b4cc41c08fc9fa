#pragma once
// Tells when a file is removed, as soon as it is: a moment of another process's work that a test
// can act on, with no guess at how long that work takes.
#include <filesystem>

namespace benchtest {

class FileRemoval
{
public:
    // Watches `file`'s folder (made when missing) from now on.
    explicit FileRemoval(std::filesystem::path file);
    ~FileRemoval();
    FileRemoval(FileRemoval const&) = delete;
    FileRemoval& operator=(FileRemoval const&) = delete;

    // True once the file has been removed since the watch began; false when not in time.
    bool Wait();

private:
    std::filesystem::path m_File;
    int m_Watch = -1;
};

} // namespace benchtest
