#include "groundwork/WriteRefusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FolderWriteRefusal(const std::filesystem::path& folder)
{
    std::string probe = (folder / ".write-probe-XXXXXX").string();
    const int file = ::mkostemp(probe.data(), O_CLOEXEC);
    if (file < 0)
        return std::strerror(errno);
    // About what a lock or a short settings file holds.
    const char bytes[256] = {};
    int refusal = 0;
    ssize_t written = -1;
    do
        written = ::write(file, bytes, sizeof(bytes));
    while (written < 0 && errno == EINTR);
    if (written < 0)
        refusal = errno;
    if (::close(file) != 0 && refusal == 0)
        refusal = errno;
    ::unlink(probe.c_str());
    return refusal != 0 ? std::strerror(refusal) : std::string();
}

std::string FolderRefusal::What() const
{
    return "the folder " + folder.string() + " could not be made";
}

std::optional<FolderRefusal> MakeFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path part;
    for (const fs::path& element : folder) {
        part /= element;
        if (!fs::exists(part, error) && !fs::create_directory(part, error) && error)
            return FolderRefusal{part, error};
    }
    return std::nullopt;
}
