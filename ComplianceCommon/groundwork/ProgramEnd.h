#pragma once
// How a program ends, decided in one place however it ends. The process the shell started stays the
// program's parent, its keeper: a small process of one thread that forks the program at once, is the
// subreaper of all the program starts, and exits last, with the program's status, once it has ended
// what is left, released the execution lock, removed the run's temporary folders and said how the
// program ended where that was not the program's own end. In the program the signals that end it
// (Ctrl-C, a kill, a closed terminal, Ctrl-\) are blocked in every thread and taken by one thread of
// their own, which lives to the process's last instruction. A signal a process sends the keeper (kill
// of the pid the shell knows, timeout, a service manager) is passed on to the program; the terminal's
// reach both, as they reach any foreground job, and are one signal.
//
// The rule, at every moment:
// - The first signal asks a run to stop while a front end asks for that (StopOnFirstSignal): the
//   program then ends on its own. Before any run, with none asked for, it ends the program at once.
// - A second signal ends the program at once, also after the report of a run the first stopped. A
//   hang-up that comes with or after another signal is the same terminal going away (a closed
//   terminal sends two, a shell sends its stopped job SIGHUP and SIGTERM): it asks nothing new, and a
//   signal after a hang-up is one stop with it.
// - Outside a run (before one begins, after its report, once the window has closed, after main)
//   a program that has not ended within the grace after a first signal is ended then.
// An end at once is _exit with 128 + the signal: the program touches no disk and waits for
// nothing; what it held is the keeper's to clear. A program whose keeper is killed stops as on a
// hang-up. Where the program and its keeper were both killed, the next start of any of the
// programs in the account clears what they left.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace program_end
{

// First thing in main, before any other thread exists (threads inherit the blocked signals from
// the one that starts them, and the program is forked from a process of one thread): the process
// becomes the keeper, and only the program returns. A hang-up that is ignored when the program
// starts (nohup) stays ignored; the other signals end a run however they stood. `atOnce` runs on
// the signal thread just before an end at once: it must not wait for the run, take a lock the run
// may hold, or write where a write may wait. One per process.
class ProgramEnd
{
public:
    explicit ProgramEnd(std::function<void()> atOnce = {});
    // Main returns: from here the end is settled.
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;
};

// A run begins: until its end, a first signal's stop is the run's to finish, however long.
void RunBegins();
// A run has ended, with its report written or not.
void RunEnded(bool reported);
// How the program ends is settled without a run's end (the window has closed).
void EndIsSettled();

// While one lives, the first signal is handed to `onStop` (on the signal thread, with its number);
// the program then ends on its own. `onStop` gives whether it stopped a run (one whose suite had
// ended has nothing left to stop); it must not wait for the run. One at a time. Its end waits for
// an `onStop` still running, so what `onStop` did is done when the program ends.
class StopOnFirstSignal
{
public:
    explicit StopOnFirstSignal(std::function<bool(int)> onStop);
    ~StopOnFirstSignal();
    StopOnFirstSignal(const StopOnFirstSignal&) = delete;
    StopOnFirstSignal& operator=(const StopOnFirstSignal&) = delete;
};

// The signal that asked the program to stop; 0 while none did. Seen once its stop handler has run.
int StopSignal();
// The exit code of a program whose run a signal stopped, 128 + that signal; `ownCode` otherwise.
int ExitCode(int ownCode);

// How long a program or a tool has after a stop before it is ended: 5 s of the program's clock, at
// least 1 s in real time however fast a simulated bench's clock runs.
std::chrono::steady_clock::duration StopGrace();

// Whether a terminal's hang-up comes to the program of itself once the terminal has gone: it does
// to the terminal's foreground job (from the kernel, or from its shell); a program without a
// controlling terminal gets none.
enum class EHangUp { Comes, DoesNotCome };

// A reader found the terminal it reads gone, before the terminal's hang-up has reached the
// program: asks what that hang-up will ask (a hang-up that does not come of itself is sent), and
// returns once the signal thread has taken a signal; false when none came in time (a job its shell
// had let go, disowned, in the background). Nothing (false) unless the signal thread takes SIGHUP.
bool TerminalGone(EHangUp hangUp);

// What the keeper holds for the program, by path, until the program lets it go.
enum class EHeld {
    Lock,            // the execution lock, with its open file: removed under its lock
    RunLogs,         // a run's per-test logs, before its report: kept, and named
    TemporaryFolder, // removed with all it holds (its links, not what they name)
};
void Hold(EHeld what, const std::string& path);
void Release(EHeld what, const std::string& path);

// Writes `text` to `fd` where that does not wait (a terminal or a pipe that takes it now); nothing
// otherwise. For what an end at once says before it ends.
void WriteWithoutWaiting(int fd, std::string_view text) noexcept;

} // namespace program_end
