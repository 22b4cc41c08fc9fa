#pragma once
// The processes a child started, found by their parents: a shell that runs an operator's script
// leaves the script's own tools running when it alone is ended. Read from /proc with plain system
// calls, never through a stream: a process that ends while it is read (the system then says "No
// such process") is only gone, and nothing throws, also on the thread that takes the signals.
// treekeeper, a program of its own, walks what it runs the same way.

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

// `root` and every process below it that runs now, parents before their children; empty when
// `root` does not run. Taken in one pass, so that none is lost to a parent that ends meanwhile.
std::vector<SProcess> ProcessTree(pid_t root);
// The same below several: each of `roots` that is still the process it was (its start time; any
// process of its pid where that is 0), and every process below them, each once.
std::vector<SProcess> ProcessTrees(const std::vector<SProcess>& roots);

// Every process of the process group `group` that runs now.
std::vector<SProcess> ProcessGroup(pid_t group);

// Whether `process` has not ended: its pid names the same process (the same start time), which is
// not waiting to be reaped.
bool StillRuns(const SProcess& process);

// Sends `signal` to `root` and to every process below it; to `root` alone when the tree cannot be
// taken. The tree it signalled.
std::vector<SProcess> SignalProcessTree(pid_t root, int signal) noexcept;

// Ends each of `roots` that is still the process it was, and all below them, with SIGKILL: each is
// stopped first, until a look finds none new, so that none starts another that the kill misses;
// a pid the system has given to another process since is never signalled. The processes killed.
std::vector<SProcess> KillProcessTrees(const std::vector<SProcess>& roots) noexcept;
