#pragma once
// The one way what a program leaves is ended: by the program's parent, the subreaper of all the
// program starts. A process whose own parent has gone is handed to it, so whatever is left once the
// program has ended is its child, signalled by a pid it has not reaped, which no other process can
// have been given meanwhile.
#include "groundwork/ProcessTree.h"

#include <chrono>
#include <sys/types.h>
#include <vector>

namespace program_end::keeper
{

// The children of this process now, as the system lists them (this process has one thread).
std::vector<pid_t> Children();

// Ends every child of this process but `spared`, with all they start or let go meanwhile: each is
// asked to end (SIGTERM, and SIGCONT for one that is stopped), with the process group it leads; what
// has not ended after `grace` is killed, until nothing is left. Each is reaped as it ends. The
// children there were at the start, as they were.
std::vector<SProcess> EndChildren(pid_t spared, std::chrono::steady_clock::duration grace);

} // namespace program_end::keeper
