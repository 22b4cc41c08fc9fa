#pragma once
// The program a test started is two processes: the one started, the program's keeper (its parent,
// which exits last, once all the program held is cleared and all it says is said), and the program
// itself, which the keeper forked.
#include <sys/types.h>

namespace benchtest {

// The program `keeper` forked (its child that runs the same executable); 0 when none came within a
// minute, or the keeper ended first.
pid_t ProgramOf(pid_t keeper);

// True while `process` has not ended: neither gone, nor a zombie nobody reaped yet. Read with
// plain system calls: a process that ends as it is read is only gone.
bool Runs(pid_t process);
// True once `process` has ended, within a minute.
bool EndsWithinAMinute(pid_t process);

// True once `signal`, sent to the keeper, has been passed on and taken by the program's signal
// thread (see SignalTaken), so that the next is no signal of the same moment.
bool PassedOnAndTaken(pid_t keeper, int signal);

} // namespace benchtest
