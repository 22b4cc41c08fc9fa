#pragma once
// What a run of the real program leaves in its report folder and the data folder: the report,
// the block files it is made from, the execution lock.
#include <filesystem>
#include <optional>

namespace bvtest {

// A run's block file, in "temp" below the report folder; any one when no name is given.
bool HasBlockFile(std::filesystem::path const& reports, char const* name = nullptr);
// The first report below the report folder.
std::optional<std::filesystem::path> Report(std::filesystem::path const& reports);
// The window's execution lock.
std::filesystem::path LockFile();

} // namespace bvtest
