#pragma once
// The program's parent, its keeper (see ProgramEnd.h): the process the program was started as, which
// forks the program at once and is the subreaper of all the program starts. It passes on the signals
// a process sends it, holds what the program notes to it and, once the program has ended, ends what
// is left, releases the lock, removes the temporary folders, says how the program ended where that
// was not its own end, and exits last, with the program's status.
#include <csignal>
#include <sys/types.h>

namespace program_end::keeper
{

// The signal by which the keeper answers a Sync note, with the note's number as its value.
int AnswerSignal();

struct SProgram {
    int link = -1;    // to the keeper; -1 where the program runs without one
    pid_t keeper = 0; // its pid
    int record = -1;  // the run's record (see RunRecord.h), which the program writes
};

// Forks the program from a process of one thread whose ending signals, SIGCHLD and SIGCONT are
// blocked: returns in the program (where the signals stay blocked); the keeper never returns.
SProgram Start();

} // namespace program_end::keeper
