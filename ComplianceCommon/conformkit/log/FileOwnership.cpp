#include "conformkit/log/FileOwnership.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The bits every report file must have, in the order they are checked.
constexpr std::array<fs::perms, 5> kRequiredPerms{fs::perms::owner_read, fs::perms::owner_write,
                                                  fs::perms::group_read, fs::perms::group_write,
                                                  fs::perms::others_read};

// Unsigned decimal with leading blanks; stops at the first non-digit; no digits or overflow fail.
std::optional<unsigned long long> ReadId(char const* text)
{
    if (text == nullptr)
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return std::nullopt;
    errno = 0;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<SOwner> LoginOwner()
{
    char const* login = getlogin();
    if (login == nullptr)
        return std::nullopt;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(login, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return SOwner{found->pw_uid, found->pw_gid};
}

} // namespace

std::optional<SOwner> TargetOwner()
{
    SOwner owner{getuid(), getgid()};
    if (owner.user != 0 && owner.group != 0)
        return owner;
    auto user = ReadId(std::getenv("SUDO_UID"));
    auto group = ReadId(std::getenv("SUDO_GID"));
    if (user && group)
        return SOwner{static_cast<uid_t>(*user), static_cast<gid_t>(*group)};
    return LoginOwner();
}

bool FixFileOwner(fs::path const& path)
{
    auto owner = TargetOwner();
    if (!owner)
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (info.st_uid == owner->user && info.st_gid == owner->group)
        return true;
    return lchown(path.c_str(), owner->user, owner->group) == 0;
}

bool FixFilePermissions(fs::path const& path)
{
    fs::file_status status = fs::symlink_status(path);
    if (status.type() == fs::file_type::symlink || status.permissions() == fs::perms::unknown)
        return true;
    fs::perms missing = fs::perms::none;
    for (fs::perms required : kRequiredPerms)
        if ((status.permissions() & required) == fs::perms::none)
            missing |= required;
    if (missing != fs::perms::none) {
        std::error_code ignored;
        fs::permissions(path, missing, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    }
    return true;
}
