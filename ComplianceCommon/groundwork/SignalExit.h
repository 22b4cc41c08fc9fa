#pragma once
// Ending a program on a signal while a suite runs. The run thread may be anywhere (in a test,
// a wait, a prompt), so nothing unwinds it: the signals are blocked in every thread and taken
// by one small thread of their own, which removes the files a run keeps while it works and
// ends the process at once with 128 + the signal. No report is written and no static
// destructor races the running thread.

#include <functional>
#include <initializer_list>
#include <string>

namespace signal_exit
{

// What a run has on disk that its normal end removes.
enum class EFile { LockFile, TempFolder };

// Blocks `endingSignals` and starts the thread that waits for them. Call it first in main, before
// any other thread exists: threads inherit the blocked signals from the one that starts
// them. `beforeExit` runs on that thread first; it must not wait for the run or take a lock
// the run may hold.
void Install(std::initializer_list<int> endingSignals, std::function<void()> beforeExit = {});

// The path of `file` now in use, to be removed when a signal ends the program.
void Remember(EFile file, const std::string& path);
// Forgets `file` when `path` is the one remembered (a later run may have replaced it).
void Forget(EFile file, const std::string& path);
// Removes what is remembered: a temporary folder with its contents and then, unless it holds a
// report, its run folder with what the run put there, the lock file.
void RemoveRemembered();

} // namespace signal_exit
