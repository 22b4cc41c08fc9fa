#pragma once
// The keeper of a program a test started (the small process that clears what the program held
// once it has ended): what the program left is cleared, and all the keeper says is said, once the
// keeper has ended.
#include <sys/types.h>

namespace benchtest {

// The keeper of `program`, found among its children while it runs; 0 when none came within a minute
// or the program ended first.
pid_t KeeperOf(pid_t program);
// True once `keeper` has ended (gone, or waiting to be reaped), within a minute; true for 0.
bool KeeperEnded(pid_t keeper);

} // namespace benchtest
