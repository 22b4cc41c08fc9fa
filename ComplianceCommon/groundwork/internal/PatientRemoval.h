#pragma once
// The removals a keeper makes for a program that has ended: in a process of their own, which holds
// no descriptor of the program's, so that a share whose server has gone away holds that process and
// not the keeper.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace program_end::keeper
{

// How long the removals are waited for, at most.
inline constexpr std::chrono::seconds kRemovalPatience{10};

// An execution lock to release: removed only under its lock, and only while the path still names
// the file that was locked.
struct SHeldLock {
    std::string path;
    int file = -1;   // an open file of it whose lock is held (the program's, handed over)
    pid_t owner = 0; // else: the program it must name, whose lock nobody holds any more
};

struct SRemoval {
    bool finished = false;  // within the patience
    bool logsExist = false; // the run's logs were found
    bool lockRemoved = false;
};

SRemoval RemovePatiently(const std::vector<std::string>& folders, const SHeldLock& lock, const std::string& logs);

} // namespace program_end::keeper
