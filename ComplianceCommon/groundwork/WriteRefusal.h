#pragma once
// Why the system refuses this process a file in a folder, or the folder itself, in the system's
// own words: the file APIs that failed (a settings store, a lock file) say only that they failed,
// and a folder made with its parents at once names only the folder asked for.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Writes a small file in the folder and removes it: the system's reason when that is refused ("No
// space left on device", "Permission denied"), empty when the folder takes it. A full disk often
// takes an empty file and refuses only its first bytes, so the file is written, not just made.
std::string FolderWriteRefusal(const std::filesystem::path& folder);

// The first folder of a path that could not be made, and the system's reason.
struct FolderRefusal {
    std::filesystem::path folder;
    std::error_code reason;

    // "the folder <folder> could not be made"
    std::string What() const;
};

// Makes the folder and its missing parents top down, so that a failure names the first folder that
// could not be made (a read-only share, a home the account may not write); a file in the way is
// named by the folder that cannot be made below it. Nothing when the folder is there.
std::optional<FolderRefusal> MakeFolder(const std::filesystem::path& folder);
