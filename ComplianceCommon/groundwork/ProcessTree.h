#pragma once
// The processes a child started, found by their parents: a shell that runs an operator's script
// leaves the script's own tools running when it alone is ended.

#include <sys/types.h>
#include <vector>

// `root` and every process below it that runs now, parents before their children; empty when
// `root` does not run. Taken in one pass, so that none is lost to a parent that ends meanwhile.
std::vector<pid_t> ProcessTree(pid_t root);

// Sends `signal` to `root` and to every process below it.
void SignalProcessTree(pid_t root, int signal);
