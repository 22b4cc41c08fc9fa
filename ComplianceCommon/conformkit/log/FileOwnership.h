#pragma once
// Hands a report file or folder to the user who invoked sudo, and opens its read/write bits.
// Symbolic links are never followed: a link planted in a user-owned folder must not hand its
// target to that user.
#include <filesystem>
#include <optional>
#include <sys/types.h>

struct SOwner {
    uid_t user;
    gid_t group;
};

// The ids a file should get: the process's own, or under sudo the invoking user's.
std::optional<SOwner> TargetOwner();

bool FixFileOwner(std::filesystem::path const& path);
bool FixFilePermissions(std::filesystem::path const& path);
