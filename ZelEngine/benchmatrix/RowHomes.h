#pragma once
// Where the rows' homes are made. A row's run writes and removes thousands of files (its per-test
// blocks, the report, the analyzer's saved traces, the bench's device files); on a disk file
// system that costs a small suite more than its own run, in memory a fraction of it.
#include <cstdint>
#include <filesystem>

namespace benchmatrix {

// What a row's home may hold at its fullest: the heaviest rows keep a few hundred megabytes of
// saved traces until their run ends.
inline constexpr std::uint64_t kRowHomeRoom = 512ull * 1024 * 1024;

// The temporary folder when TMPDIR names one; else a memory file system with room for rowsAtOnce
// homes when the machine has one (/dev/shm); else the temporary folder.
std::filesystem::path RowHomesFolder(unsigned rowsAtOnce);

// Whether folder is on a memory file system, may be written and has room bytes free.
bool IsMemoryFolderWithRoom(const std::filesystem::path& folder, std::uint64_t room);

} // namespace benchmatrix
