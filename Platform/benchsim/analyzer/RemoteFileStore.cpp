#include "benchsim/analyzer/RemoteFileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string RemoteFileStoreQuoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

std::uint64_t FileSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// A path the client named badly is the analyzer's answer; any other refusal (a full disk, one
// read-only or broken) is the test computer's own.
bool RefusedForThePath(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EISDIR || error == EEXIST || error == ENAMETOOLONG;
}

[[noreturn]] void ThrowRefused(const std::string& what, const fs::path& root, const fs::path& local, int error)
{
    // A store whose folder is gone (removed as the program ended at once) is the bench's failure.
    if (!fs::is_directory(root))
        throw StoreDiskError(what + " (kept in " + local.string() + "): the store's folder " + root.string() +
                             " is gone");
    if (RefusedForThePath(error))
        throw AnalyzerError(what);
    throw StoreDiskError(what + " (kept in " + local.string() + "): " + std::generic_category().message(error));
}

// Writes all of data at the offset; the system's error number, 0 when all was written.
int WriteAt(const fs::path& local, std::string_view data, int flags, std::uint64_t offset)
{
    const int file = ::open(local.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (file < 0)
        return errno;
    int error = 0;
    while (!data.empty()) {
        const ssize_t written = ::pwrite(file, data.data(), data.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    if (::close(file) != 0 && error == 0)
        error = errno;
    return error;
}
} // namespace

RemoteFileStore::RemoteFileStore(fs::path root) : m_root(std::move(root)) {}

fs::path RemoteFileStore::Relative(std::string_view windowsPath)
{
    const bool drive = windowsPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                       windowsPath[1] == ':' && (windowsPath.size() == 2 || IsSeparator(windowsPath[2]));
    if (!drive)
        throw AnalyzerError("not an absolute path on the analyzer computer: " + RemoteFileStoreQuoted(windowsPath));
    fs::path local(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])))));
    std::size_t start = 2;
    while (start <= windowsPath.size()) {
        std::size_t end = start;
        while (end < windowsPath.size() && !IsSeparator(windowsPath[end]))
            ++end;
        const std::string_view part = windowsPath.substr(start, end - start);
        if (part == "..")
            throw AnalyzerError("path leaves the analyzer's file store: " + RemoteFileStoreQuoted(windowsPath));
        for (const char c : part)
            if (c == ':' || static_cast<unsigned char>(c) < 0x20)
                throw AnalyzerError("path has a character Windows refuses: " + RemoteFileStoreQuoted(windowsPath));
        if (!part.empty() && part != ".")
            local /= std::string(part);
        start = end + 1;
    }
    return local;
}

std::string RemoteFileStore::read(std::string_view windowsPath) const
{
    const fs::path local = map(windowsPath);
    std::ifstream in(local, std::ios::binary);
    if (!fs::is_regular_file(local) || !in)
        throw AnalyzerError("cannot open " + RemoteFileStoreQuoted(windowsPath));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RemoteFileStore::write(std::string_view windowsPath, std::string_view contents)
{
    const fs::path local = map(windowsPath);
    std::error_code error;
    MakeFoldersBelow(m_root, local.parent_path(), error);
    if (const int refused = WriteAt(local, contents, O_CREAT | O_TRUNC, 0); refused != 0) {
        // What the disk would not take is no file of the analyzer's.
        if (!RefusedForThePath(refused))
            fs::remove(local, error);
        ThrowRefused("cannot write " + RemoteFileStoreQuoted(windowsPath), m_root, local, refused);
    }
}

bool RemoteFileStore::exists(std::string_view windowsPath) const { return fs::is_regular_file(map(windowsPath)); }

bool RemoteFileStore::createFolder(std::string_view windowsPath)
{
    const fs::path local = map(windowsPath);
    std::error_code error;
    MakeFoldersBelow(m_root, local, error);
    if (error && (!RefusedForThePath(error.value()) || !fs::is_directory(m_root)))
        ThrowRefused("cannot make the folder " + RemoteFileStoreQuoted(windowsPath), m_root, local, error.value());
    return fs::is_directory(local);
}

std::uint64_t RemoteFileStore::open(std::string_view windowsPath, std::int64_t mode, std::uint64_t owner)
{
    const fs::path local = map(windowsPath);
    const std::int64_t access = mode & kModeAccessMask;
    if (access != kModeRead && access != kModeReadWrite)
        throw AnalyzerError("unknown open mode " + std::to_string(mode));
    if (!fs::is_regular_file(local)) {
        if ((mode & kModeCreate) == 0 || access != kModeReadWrite)
            throw AnalyzerError("cannot open " + RemoteFileStoreQuoted(windowsPath));
        write(windowsPath, {});
    }
    const std::uint64_t handle = m_nextHandle++;
    m_open[handle] = OpenFile{local, 0, access == kModeReadWrite, owner};
    return handle;
}

RemoteFileStore::OpenFile& RemoteFileStore::handleOf(std::uint64_t handle)
{
    const auto found = m_open.find(handle);
    if (found == m_open.end())
        throw AnalyzerError("no open user file has the handle " + std::to_string(handle));
    return found->second;
}

const RemoteFileStore::OpenFile& RemoteFileStore::handleOf(std::uint64_t handle) const
{
    return const_cast<RemoteFileStore*>(this)->handleOf(handle);
}

void RemoteFileStore::close(std::uint64_t handle)
{
    handleOf(handle);
    m_open.erase(handle);
}

void RemoteFileStore::seek(std::uint64_t handle, std::int64_t offset)
{
    OpenFile& file = handleOf(handle);
    if (offset < 0 || static_cast<std::uint64_t>(offset) > FileSize(file.path))
        throw AnalyzerError("offset " + std::to_string(offset) + " lies outside the file");
    file.position = static_cast<std::uint64_t>(offset);
}

std::string RemoteFileStore::readAt(std::uint64_t handle, std::uint64_t count)
{
    OpenFile& file = handleOf(handle);
    const std::uint64_t size = FileSize(file.path);
    const std::uint64_t available = size > file.position ? size - file.position : 0;
    std::string data(std::min(count, available), '\0');
    std::ifstream in(file.path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(file.position));
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (!in)
        throw AnalyzerError("cannot read the user file " + std::to_string(handle));
    file.position += data.size();
    return data;
}

void RemoteFileStore::writeAt(std::uint64_t handle, std::string_view data)
{
    OpenFile& file = handleOf(handle);
    if (!file.writable)
        throw AnalyzerError("the user file " + std::to_string(handle) + " is open for reading only");
    if (const int refused = WriteAt(file.path, data, 0, file.position); refused != 0)
        ThrowRefused("cannot write the user file " + std::to_string(handle), m_root, file.path, refused);
    file.position += data.size();
}

std::uint64_t RemoteFileStore::size(std::uint64_t handle) const { return FileSize(handleOf(handle).path); }

void RemoteFileStore::closeAll(std::uint64_t owner)
{
    std::erase_if(m_open, [owner](const auto& entry) { return entry.second.owner == owner; });
}
