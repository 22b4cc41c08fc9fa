#pragma once
// The bench keeps what stands for the lab's other computers and drivers (the analyzer computer's
// files, the kestrel driver's sysfs tree) in folders of its own below the process's temporary folder.
#include <filesystem>
#include <string>
#include <system_error>

// Makes "<prefix>-XXXXXX" in the temporary folder, found as the C library finds it (TMPDIR, TMP,
// TEMP, TEMPDIR, else /tmp). Throws std::system_error "<failure> in the temporary folder <folder>
// (<variable>): <reason>", so a lab can tell which setting of the test computer to mend. A signal
// that ends the program at once removes it too.
std::filesystem::path MakeBenchTemporaryFolder(const std::string& prefix, const std::string& failure);

// Makes `folder` and the folders between it and `root`, a folder MakeBenchTemporaryFolder made, one
// at a time below the root: a root that is gone (removed as the program ended at once) is never
// made again. `error` is set when one could not be made, no_such_file_or_directory for a root that
// is gone.
void MakeFoldersBelow(const std::filesystem::path& root, const std::filesystem::path& folder, std::error_code& error);

// Removes a folder MakeBenchTemporaryFolder made, with its contents.
void RemoveBenchTemporaryFolder(const std::filesystem::path& folder);
