#pragma once
// A program started from a shell on a real pseudo-terminal, and the terminal then closed as its
// window closes: the kernel hangs up the shell, the shell hangs up its job and ends, and the
// kernel then hangs up the job again. The shell here is a small stand-in that ends once the job
// has taken its hang-up, so that the job always gets the two hang-ups one after the other. Or
// the program alone on the terminal, in a session of its own: no hang-up reaches it, as when it
// finds the terminal gone before its hang-up comes. The shell has job control: it starts its job
// in the terminal's foreground or in its background (`&`), and moves it there later (fg, bg).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace benchtest {

// True while `signal`, sent to the process `process`, waits to be taken.
bool SignalWaiting(pid_t process, int signal);
// True while the process `process` has a handler of its own for `signal`.
bool SignalCaught(pid_t process, int signal);
// True while the thread `thread` blocks `signal` (or is gone): one that waits for it in sigwait
// does not.
bool SignalBlocked(pid_t thread, int signal);
// True while the process `process` is stopped (a job control stop: Ctrl-Z, or a terminal that
// stops a job in its background).
bool ProcessStopped(pid_t process);
// True once `signal`, sent to the process `process` before, has been taken by the thread that
// waits for it, which then waits again.
bool SignalTaken(pid_t process, int signal);
// True once `signal`, sent to the process `process` before, has been dealt with: taken, or left
// waiting with no thread to take it (also while a signal thread is yet to wait for it).
bool SignalDealtWith(pid_t process, int signal);

enum class EHangUps {
    ShellAndKernel, // the program is the shell's job
    KernelOnly,     // the shell hangs up none of its job (it has disowned it, or it passes no
                    // hang-up on): only the kernel hangs up the terminal's foreground, which the
                    // job may not be in
    ParentOnly,     // the terminal's own process is the program's parent and no shell (make run
                    // in a terminal of its own): the hang-up reaches it alone, it passes none on
                    // and waits for the program, whose exit code it exits with
    None,           // the program has a session of its own
};

// Where the shell starts its job.
enum class EJob { Foreground, Background };

class ClosedTerminalRun
{
public:
    // Starts `program` (a path) with `arguments` in `folder` as the shell's job (`job` says where),
    // with `environment` (NAME=value) added to this process's, on an xterm (TERM) unless it names
    // another. Standard input is the terminal, and
    // so is the output, unless `output` names the file both streams go to.
    ClosedTerminalRun(std::string const& program, std::vector<std::string> const& arguments,
                      std::filesystem::path const& folder, std::vector<std::string> const& environment,
                      std::optional<std::filesystem::path> output = std::nullopt,
                      EHangUps hangUps = EHangUps::ShellAndKernel, EJob job = EJob::Foreground);
    ~ClosedTerminalRun();
    ClosedTerminalRun(ClosedTerminalRun const&) = delete;
    ClosedTerminalRun& operator=(ClosedTerminalRun const&) = delete;

    // True once `text` has been written, on the terminal or in the output file; false as soon as
    // the program is stopped (it writes nothing more).
    bool WaitFor(std::string const& text);
    // Types `text` at the terminal.
    void Type(std::string const& text);
    // True once the program is stopped (Ctrl-Z typed), in time.
    bool WaitUntilStopped();
    // As the shell's fg: the job is given the terminal and goes on. True once done.
    bool Foreground();
    // As the shell's bg after Ctrl-Z: the shell has the terminal, the job goes on. True once done.
    bool Background();
    // Gives the program's exit code once it has ended on its own, the terminal still open (-1 when
    // it did not end normally, or not in time, or it is stopped: nothing would go on with it).
    int Finish();
    // The terminal's modes now.
    termios Modes() const;
    // Closes the terminal and gives the program's exit code once it has ended (-1 when it did not
    // end normally, or not in time).
    int CloseTerminal();
    // What the terminal showed before it closed.
    std::string const& Output() const { return m_Output; }

private:
    bool ReadTerminal();
    bool Tell(char command);

    std::optional<std::filesystem::path> m_OutputFile;
    int m_Controller = -1;
    int m_Commands = -1; // to the shell
    int m_Replies = -1;  // from the shell
    pid_t m_Shell = -1;
    pid_t m_Program = -1;
    EHangUps m_HangUps = EHangUps::ShellAndKernel;
    bool m_Ended = false;
    std::string m_Output;
};

} // namespace benchtest
