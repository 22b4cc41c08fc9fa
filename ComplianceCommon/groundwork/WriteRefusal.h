#pragma once
// Why the system refuses this process a file in a folder, in the system's own words: the file
// APIs that failed (a settings store, a lock file) say only that they failed.
#include <filesystem>
#include <string>

// Writes a small file in the folder and removes it: the system's reason when that is refused ("No
// space left on device", "Permission denied"), empty when the folder takes it. A full disk often
// takes an empty file and refuses only its first bytes, so the file is written, not just made.
std::string FolderWriteRefusal(const std::filesystem::path& folder);
