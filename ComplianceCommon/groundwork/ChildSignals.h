#pragma once
// The signals a program started from here (a tool the run waits on, a row of the matrix) begins
// with, as the shell that started this one would give them: the mask this program started with,
// not the signals its threads block for the signal thread; what was ignored at its start stays
// ignored (a hang-up under nohup) and everything else has its default meaning (a broken pipe,
// which this program may ignore), Ctrl-C, Ctrl-\ and a kill too, as for this program.
#include <csignal>

namespace program_end
{

struct SChildSignals {
    bool given = false; // none are given before the program's start was kept
    sigset_t mask{};
    sigset_t defaults{}; // to be given their default meaning
};

// Keeps what the program started with; once, before the first thread changes anything.
void KeepStartSignals();
SChildSignals ChildSignals();
// In a child just forked, before it starts a program: gives it `given` (ChildSignals(), taken
// before the fork). Only calls that are safe in a forked child of a threaded program.
void TakeChildSignals(const SChildSignals& given);

} // namespace program_end
