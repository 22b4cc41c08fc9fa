#pragma once
// Ending a program on a signal. The run thread may be anywhere (in a test, a wait, a prompt), so
// a signal never unwinds it: the signals are blocked in every thread and taken by one small
// thread of their own. While a front end asks for it (StopOnFirstSignal), the first signal is a
// request to stop, which lets the run end at its next abort check and write what it holds; a
// signal otherwise, and always a second one, removes the files a run keeps while it works and
// ends the process at once with 128 + the signal; a hang-up (SIGHUP) after a stop request is the
// same terminal going away and changes nothing. Once a run's report is written the first signal
// changes nothing of how the program ends, and a second, while the program still runs (a clean-up
// that hangs), ends it at once, leaving the report as written. The thread ends before anything it
// touches is destroyed; from then on to the process's last instruction (the static objects go, a
// lab library's whose device may not answer) the same holds as once the end is settled, the count
// carried on: a handler ends the process at a second signal, removing what the program still held
// as the thread ended (the bench's folders) and has not forgotten since.

#include "groundwork/ProcessTree.h"

#include <csignal>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace signal_exit
{

// What a run has on disk that its normal end removes.
enum class EFile { LockFile, TempFolder };

// The thread that takes `endingSignals`, for the object's life. Make it first in main, before any
// other thread exists (threads inherit the blocked signals from the one that starts them), so
// that it ends as main returns, before the static objects go. A hang-up that is ignored when the
// program starts (nohup) stays ignored; an interrupt or a termination ends a run however it stood.
// `beforeExit` runs on that thread before an end at once; it must not wait for the run or take a
// lock the run may hold.
class SignalThread
{
public:
    explicit SignalThread(std::initializer_list<int> endingSignals, std::function<void()> beforeExit = {});
    // From here on the thread that ends it takes the signals, as once the end is settled: the
    // first changes nothing, a second ends the process at once.
    ~SignalThread();
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

    // Ends the thread of the one that lives, as its end would, for a program that must end by
    // exit() from deep inside: the static objects then do not go while the thread still runs.
    static void EndTheLiveOne();

private:
    void End();

    std::thread m_Thread;
    sigset_t m_Taken{};
    int m_Wake = 0; // one of the signals it takes, sent to it alone to end it
};

// A run begins: until its report is written, a second signal ends the program at once.
void RunBegins();
// How the program ends is settled: a run's report is written (or could not be), or the window has
// closed. From here until a next run begins the first signal is still a request to stop (a prompt
// that waits closes), which has nothing left to stop; a second ends the program at once, saying
// that it was ended after its report. Counted anew at each call.
void EndIsSettled();

// While one lives, the first signal is handed to `onStop` (on the signal thread, with its number)
// instead of ending the program; the program then ends on its own. `onStop` must not wait for
// the run. One at a time. Its end waits for an `onStop` still running, so what `onStop` did is
// done when the program ends on its own.
class StopOnFirstSignal
{
public:
    explicit StopOnFirstSignal(std::function<void(int)> onStop);
    ~StopOnFirstSignal();
    StopOnFirstSignal(const StopOnFirstSignal&) = delete;
    StopOnFirstSignal& operator=(const StopOnFirstSignal&) = delete;
};

// The signal that asked the program to stop; 0 while none did.
int StopSignal();

// Whether a terminal's hang-up comes to the program of itself once the terminal has gone: it does
// to the terminal's foreground job (from the kernel, or from its shell); a program without a
// controlling terminal gets none.
enum class EHangUp { Comes, DoesNotCome };

// A reader found the terminal it reads gone, before the terminal's hang-up has reached the
// program: asks what that hang-up will ask (a hang-up that does not come of itself is sent), and
// returns once the signal thread has taken it (a stop's handler has run) or the program is ending;
// false when none came in time (a job its shell had let go, disowned, in the background). Nothing
// (false) unless the signal thread takes SIGHUP.
bool TerminalGone(EHangUp hangUp);

// The signals a program started from here (a tool the run waits on) begins with, as the shell that
// started this one would give them: the mask this program started with, not the signals its
// threads block for the signal thread; what was ignored at its start stays ignored (a hang-up under
// nohup) and everything else has its default meaning (a broken pipe, which this program may
// ignore), Ctrl-C and a kill too, as for this program. None are given before a SignalThread is
// made: a child then begins with the caller's.
struct SChildSignals {
    bool given = false;
    sigset_t mask{};
    sigset_t defaults{}; // to be given their default meaning
};
SChildSignals ChildSignals();
// In a child just forked, before it starts a program: gives it `given` (ChildSignals(), taken
// before the fork). Only calls that are safe in a forked child of a threaded program.
void TakeChildSignals(const SChildSignals& given);

// Starts a child the program waits on (`start` gives its pid, or -1 when it could not): a signal
// that ends the program at once kills it first (SIGKILL), with all it started, so that nothing it
// started is left running. Its pid, or -1.
pid_t StartChild(const std::function<pid_t()>& start);
// What the child had started when a stop was passed on to it (ProcessTree, each process with its
// start time): an end at once kills that too, where it has outlived the child.
void ChildStopped(pid_t child, std::vector<SProcess> tree);
// Kills the child with all it started and all that, so remembered, has outlived it (SIGKILL).
void KillChild(pid_t child);
void ChildEnded(pid_t child);

// The path of `file` now in use, to be removed when a signal ends the program.
void Remember(EFile file, const std::string& path);
// Forgets `file` when `path` is the one remembered (a later run may have replaced it).
void Forget(EFile file, const std::string& path);
// A folder a part of the program made in the temporary folder for its own files (the simulated
// bench's), to be removed when a signal ends the program; forgotten once it is removed.
void RememberTemporaryFolder(const std::string& path);
void ForgetTemporaryFolder(const std::string& path);

// Removes what is remembered: a temporary folder with its contents and then, unless it holds a
// report, its run folder with what the run put there, the remembered temporary folders, the lock
// file.
void RemoveRemembered();

} // namespace signal_exit
