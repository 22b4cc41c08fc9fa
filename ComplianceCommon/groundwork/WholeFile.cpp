#include "groundwork/WholeFile.h"

#include <cerrno>
#include <ios>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(std::string const& path)
{
    throw std::ios_base::failure(path, std::error_code(errno, std::system_category()));
}

// A file system that cannot sync (EINVAL, or ENOTSUP on some network and FUSE ones) keeps what it
// has as it is.
bool Synced(int file)
{
    return ::fsync(file) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// 0, or the reason the folder could not be opened or synced.
int SyncFolder(std::string const& folder)
{
    int const handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    int const error = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return error;
}

} // namespace

WholeFile::WholeFile(std::string path, std::string partPath, mode_t permissions)
    : m_Path(std::move(path)), m_PartPath(std::move(partPath))
{
    ::unlink(m_PartPath.c_str());
    m_File = ::open(m_PartPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (m_File < 0)
        Fail(m_PartPath);
}

WholeFile::~WholeFile()
{
    if (m_File >= 0)
        ::close(m_File);
    if (!m_Saved)
        ::unlink(m_PartPath.c_str());
}

void WholeFile::Write(std::string_view text)
{
    while (!text.empty()) {
        ssize_t const count = ::write(m_File, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail(m_PartPath);
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::vector<std::pair<std::string, std::string>> WholeFile::Close(std::vector<std::string> const& folders)
{
    if (!Synced(m_File))
        Fail(m_PartPath);
    int const file = m_File;
    m_File = -1;
    if (::close(file) != 0)
        Fail(m_PartPath);
    if (::rename(m_PartPath.c_str(), m_Path.c_str()) != 0)
        Fail(m_Path);
    m_Saved = true;
    std::vector<std::pair<std::string, std::string>> unsynced;
    for (std::string const& folder : folders)
        if (int const error = SyncFolder(folder); error != 0)
            unsynced.emplace_back(folder, std::system_category().message(error));
    return unsynced;
}
