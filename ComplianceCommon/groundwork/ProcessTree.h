#pragma once
// The state of processes, read from /proc with plain system calls, never through a stream: a
// process that ends while it is read (the system then says "No such process") is only gone, and
// nothing throws, also in a forked child of a threaded program. treekeeper, a program of its own,
// reads what it runs the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct SProcess {
    pid_t pid = 0;
    char state = 0; // as /proc gives it: 'R', 'S', 'T', 'Z' for one that has ended and waits to be reaped
    pid_t parent = 0;
    std::string name; // the program's name, which may hold spaces and parentheses
    int exitStatus = 0; // once it has ended (state 'Z'), as waitpid would give it
    // When it started, in clock ticks after the system's start: with the pid it names one process
    // for good, where the pid alone may name another once this one has ended and been reaped.
    std::uint64_t startTime = 0;
    pid_t group = 0; // its process group
};

// The text of /proc/<pid>/stat, "<pid> (<name>) <state> <parent> ..."; none when it is not one.
std::optional<SProcess> ParseProcessStat(std::string_view text);

// The process as /proc gives it now; none when it is gone.
std::optional<SProcess> ReadProcess(pid_t pid);

// Every process of the process group `group` as /proc lists them now (one that has ended and waits
// to be reaped among them, state 'Z').
std::vector<SProcess> ProcessGroup(pid_t group);
