#pragma once
// The end of a child a test forked, waited for with a deadline so that no test waits for ever.
#include <sys/types.h>

namespace benchtest
{

// The exit code of `child` once it has ended, or -1 when it ended by a signal; one that has not
// ended within a minute is killed, and reads -1.
int ExitCodeWithinAMinute(pid_t child);

} // namespace benchtest
