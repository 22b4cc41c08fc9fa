#pragma once
// The analyzer computer's files, kept in a folder of the bench. Clients name them by Windows
// paths (a drive letter, either separator, mixed); a path is mapped below the folder, and one
// that would leave it ("..") is refused. The folder is the bench's to make: the store makes folders
// only below it, so that one removed as the program ends at once stays removed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// The test computer's own disk refused a file of the store (full, read-only, broken): the bench's
// failure. A real analyzer computer's disk is not the test computer's, so this is never an answer
// of the analyzer software.
class StoreDiskError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class RemoteFileStore
{
public:
    // `root` is a folder that exists.
    explicit RemoteFileStore(std::filesystem::path root);

    // AnalyzerError when the path is not an absolute Windows path or would leave the store.
    std::filesystem::path map(std::string_view windowsPath) const { return m_root / Relative(windowsPath); }
    // The same below the store's folder: the drive letter, then the path's parts.
    static std::filesystem::path Relative(std::string_view windowsPath);

    // Whole files; AnalyzerError when one cannot be read or written, StoreDiskError when the test
    // computer's disk refuses it or the store's folder is gone.
    std::string read(std::string_view windowsPath) const;
    void write(std::string_view windowsPath, std::string_view contents);
    bool exists(std::string_view windowsPath) const;
    bool createFolder(std::string_view windowsPath);

    // User files: handles are numbers of the store, each remembering its position.
    std::uint64_t open(std::string_view windowsPath, std::int64_t mode, std::uint64_t owner);
    void close(std::uint64_t handle);
    void seek(std::uint64_t handle, std::int64_t offset);
    std::string readAt(std::uint64_t handle, std::uint64_t count);
    void writeAt(std::uint64_t handle, std::string_view data);
    std::uint64_t size(std::uint64_t handle) const;
    // Closes whatever the owner left open.
    void closeAll(std::uint64_t owner);

    // Open modes as the analyzer software defines them: the low two bits read (1) or read
    // and write (2); 0x100 creates a missing file. Other bits are accepted and ignored.
    static constexpr std::int64_t kModeAccessMask = 0x3;
    static constexpr std::int64_t kModeRead = 0x1;
    static constexpr std::int64_t kModeReadWrite = 0x2;
    static constexpr std::int64_t kModeCreate = 0x100;

private:
    struct OpenFile {
        std::filesystem::path path;
        std::uint64_t position = 0;
        bool writable = false;
        std::uint64_t owner = 0;
    };
    OpenFile& handleOf(std::uint64_t handle);
    const OpenFile& handleOf(std::uint64_t handle) const;

    std::filesystem::path m_root;
    std::map<std::uint64_t, OpenFile> m_open;
    std::uint64_t m_nextHandle = 1;
};
