#include "internal/RunRecord.h"

#include "internal/PatientRemoval.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace program_end::keeper
{

namespace
{

// A record longer than this is no keeper's (a matrix of every row notes some hundred kilobytes).
constexpr std::size_t kLongestRecord = 64u << 20;

// The account's folder of records, made when missing; none where it cannot be used safely: a
// folder of the temporary folder, which others may write, that is this account's alone.
std::optional<std::string> RecordsFolder(bool make)
{
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                               "/zel-runs-" + std::to_string(geteuid());
    if (make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat state{};
    if (lstat(folder.c_str(), &state) != 0)
        return std::nullopt;
    if (!S_ISDIR(state.st_mode) || state.st_uid != geteuid() || (state.st_mode & 077) != 0) {
        if (make)
            std::fprintf(stderr, "The runs of this account are not recorded in %s: it is not a folder of this account's "
                                 "alone.\n",
                         folder.c_str());
        return std::nullopt;
    }
    return folder;
}

// The text of an open record, whole; none when it is longer than any keeper writes.
std::optional<std::string> ReadRecord(int file)
{
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(file, block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? std::optional<std::string>(std::move(text)) : std::nullopt;
        text.append(block, static_cast<std::size_t>(got));
        at += got;
        if (text.size() > kLongestRecord)
            return std::nullopt;
    }
}

// What a dead run's record still names: its entries are "<what><+ or -><path>\0", in order.
struct SLeft {
    pid_t program = 0;
    std::vector<std::string> folders;
    std::vector<std::string> locks;
};

SLeft WhatIsLeft(std::string_view text)
{
    std::map<std::string, bool> folders;
    std::map<std::string, bool> locks;
    SLeft left;
    for (std::size_t end = 0; !text.empty(); text.remove_prefix(std::min(text.size(), end + 1))) {
        end = std::min(text.find('\0'), text.size());
        const std::string_view entry = text.substr(0, end);
        if (entry.size() < 2 || (entry[1] != '+' && entry[1] != '-'))
            continue;
        const bool held = entry[1] == '+';
        const std::string path(entry.substr(2));
        switch (static_cast<ERecorded>(entry[0])) {
        case ERecorded::Program:
            std::from_chars(path.data(), path.data() + path.size(), left.program);
            break;
        case ERecorded::Lock:
            locks[path] = held;
            break;
        case ERecorded::TemporaryFolder:
            folders[path] = held;
            break;
        }
    }
    for (const auto& [path, held] : folders)
        if (held && path.front() == '/')
            left.folders.push_back(path);
    for (const auto& [path, held] : locks)
        if (held && path.front() == '/')
            left.locks.push_back(path);
    return left;
}

std::string Joined(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
        text += (text.empty() ? "" : ", ") + path;
    return text;
}

} // namespace

void CRunRecord::Open()
{
    // The folder of an account's last record goes with it: one just removed is made again.
    for (int attempt = 0; attempt < 3 && m_File < 0; ++attempt) {
        const std::optional<std::string> folder = RecordsFolder(true);
        if (!folder)
            return;
        std::string path = *folder + "/" + std::to_string(getpid()) + "-XXXXXX";
        const int file = mkostemp(path.data(), O_CLOEXEC | O_APPEND);
        if (file < 0)
            continue;
        if (flock(file, LOCK_EX | LOCK_NB) != 0) {
            close(file);
            unlink(path.c_str());
            return;
        }
        m_File = file;
        m_Path = std::move(path);
        m_Folder = *folder;
    }
}

void NoteInRecord(int file, ERecorded what, bool held, std::string_view path) noexcept
{
    if (file < 0)
        return;
    char entry[2 + 4096 + 1];
    const std::size_t length = std::min(path.size(), sizeof entry - 3);
    entry[0] = static_cast<char>(what);
    entry[1] = held ? '+' : '-';
    std::memcpy(entry + 2, path.data(), length);
    entry[2 + length] = '\0';
    // One write each, at the end of the file (it is open to append): the keeper's and the
    // program's never mix.
    while (write(file, entry, length + 3) < 0 && errno == EINTR) {
    }
}

void CRunRecord::Remove() noexcept
{
    if (m_File < 0)
        return;
    unlink(m_Path.c_str());
    close(m_File);
    m_File = -1;
    rmdir(m_Folder.c_str());
}

void ClearWhatEndedRunsLeft()
{
    const std::optional<std::string> folder = RecordsFolder(false);
    if (!folder)
        return;
    DIR* records = opendir(folder->c_str());
    if (records == nullptr)
        return;
    std::vector<std::string> removed;
    while (const dirent* entry = readdir(records)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = *folder + "/" + entry->d_name;
        const int file = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat state{};
        // A record its keeper holds is a live run's; one another start has just cleared is gone.
        if (file < 0 || flock(file, LOCK_EX | LOCK_NB) != 0 || fstat(file, &state) != 0 || state.st_nlink == 0 ||
            !S_ISREG(state.st_mode) || state.st_uid != geteuid()) {
            if (file >= 0)
                close(file);
            continue;
        }
        if (const std::optional<std::string> text = ReadRecord(file)) {
            const SLeft left = WhatIsLeft(*text);
            for (const std::string& lock : left.locks) {
                const SHeldLock held{lock, -1, left.program};
                if (RemovePatiently({}, held, {}).lockRemoved)
                    removed.push_back(lock);
            }
            std::error_code ignored;
            std::vector<std::string> folders;
            for (const std::string& leftFolder : left.folders)
                if (std::filesystem::symlink_status(leftFolder, ignored).type() != std::filesystem::file_type::not_found)
                    folders.push_back(leftFolder);
            if (!folders.empty() && RemovePatiently(folders, {}, {}).finished)
                removed.insert(removed.end(), folders.begin(), folders.end());
        }
        unlink(path.c_str());
        close(file);
    }
    closedir(records);
    if (!removed.empty())
        std::fprintf(stderr, "Removed what programs that no longer run had left: %s.\n", Joined(removed).c_str());
}

} // namespace program_end::keeper
