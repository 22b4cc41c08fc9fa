#pragma once
// The processes a child started, found by their parents: a shell that runs an operator's script
// leaves the script's own tools running when it alone is ended. Read from /proc with plain system
// calls, never through a stream: a process that ends while it is read (the system then says "No
// such process") is only gone, and nothing throws, also on the thread that takes the signals.
// treekeeper, a program of its own, walks what it runs the same way.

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
};

// The text of /proc/<pid>/stat, "<pid> (<name>) <state> <parent> ..."; none when it is not one.
std::optional<SProcess> ParseProcessStat(std::string_view text);

// The process as /proc gives it now; none when it is gone.
std::optional<SProcess> ReadProcess(pid_t pid);

// `root` and every process below it that runs now, parents before their children; empty when
// `root` does not run. Taken in one pass, so that none is lost to a parent that ends meanwhile.
std::vector<SProcess> ProcessTree(pid_t root);

// Sends `signal` to `root` and to every process below it; to `root` alone when the tree cannot be
// taken.
void SignalProcessTree(pid_t root, int signal) noexcept;
