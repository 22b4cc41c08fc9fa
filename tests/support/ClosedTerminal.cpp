#include "ClosedTerminal.h"

#include "ShellSignals.h"

#include "groundwork/ProcessTree.h"

#include "groundwork/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchtest {

namespace {

// Generous: a slow shared machine must not fail a test; a hung program must.
constexpr std::chrono::seconds kHangUpPatience{60};
constexpr std::chrono::milliseconds kTerminalPollPause{5};

// The text of /proc/<process>/<file>, up to `size` - 1 bytes; read with plain system calls, as the
// stand-in shell is a fork of a threaded test.
bool ProcFile(pid_t process, char const* file, char* text, std::size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(process), file);
    int const fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t const got = read(fd, text, size - 1);
    close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

// The first line of /proc/<process>/status that starts with `key`, parsed as a hexadecimal mask.
std::optional<unsigned long long> StatusMask(pid_t process, char const* key)
{
    char text[8192];
    if (!ProcFile(process, "status", text, sizeof text))
        return std::nullopt;
    std::size_t const length = std::strlen(key);
    for (char const* line = text; *line != '\0';) {
        if (std::strncmp(line, key, length) == 0)
            return std::strtoull(line + length, nullptr, 16);
        char const* end = std::strchr(line, '\n');
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return std::nullopt;
}

// NAME=value entries of this process's environment, with `extra` replacing or adding to them.
std::vector<std::string> EnvironmentWith(std::vector<std::string> const& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const text(*entry);
        bool replaced = false;
        for (std::string const& added : extra)
            replaced = replaced || text.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What a child needs to start the program, made before the child exists.
struct SLaunch {
    char const* program;
    char* const* argv;
    char* const* envp;
    char const* folder;
    char const* output; // null: the terminal
};

[[noreturn]] void Exec(SLaunch const& launch)
{
    if (chdir(launch.folder) != 0)
        _exit(126);
    if (launch.output != nullptr) {
        int const fd = open(launch.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(126);
        close(fd);
    }
    execve(launch.program, launch.argv, launch.envp);
    _exit(127);
}

// The stops of job control, which a shell ignores for itself.
constexpr int kJobControlStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The job: a process group of its own, in the terminal's foreground or background, as a shell
// starts one; the stops the shell ignores have their default meaning in it.
[[noreturn]] void RunJob(SLaunch const& launch, sigset_t const& found, EJob where)
{
    setpgid(0, 0);
    if (where == EJob::Foreground)
        tcsetpgrp(STDIN_FILENO, getpid());
    for (int const stop : kJobControlStops)
        signal(stop, SIG_DFL);
    sigprocmask(SIG_SETMASK, &found, nullptr);
    Exec(launch);
}

// The job has ended (it is left for the test to wait for).
bool JobEnded(pid_t job)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(job), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == job;
}

// The shell's commands: fg gives the job the terminal, bg keeps it for the shell; either lets the
// job go on.
void MoveJob(pid_t job, char command)
{
    tcsetpgrp(STDIN_FILENO, command == 'f' ? job : getpgrp());
    kill(-job, SIGCONT);
}

// The shell: starts the job, reports its id, moves it as `commands` say (each done is answered on
// `report`) and, once the terminal hangs it up, hangs up the job (unless it hangs up none; a
// stopped one is continued to take it, as a shell does) and ends when the job has taken that hang-up, or has
// ended with it still blocked; the kernel then hangs up the terminal's foreground again.
[[noreturn]] void RunShell(int report, int commands, SLaunch const& launch, EHangUps hangUps, EJob where)
{
    TakeAShellsSignals();
    sigset_t hangUp;
    sigset_t found;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    sigprocmask(SIG_BLOCK, &hangUp, &found);
    // A shell takes the terminal back from the background, and Ctrl-Z stops only its jobs.
    for (int const stop : kJobControlStops)
        signal(stop, SIG_IGN);
    pid_t const job = fork();
    if (job == 0 && hangUps == EHangUps::ParentOnly) {
        // In the parent's own group, the terminal's foreground, as make runs its recipes.
        for (int const stop : kJobControlStops)
            signal(stop, SIG_DFL);
        sigprocmask(SIG_SETMASK, &found, nullptr);
        Exec(launch);
    }
    if (job == 0)
        RunJob(launch, found, where);
    if (hangUps != EHangUps::ParentOnly)
        setpgid(job, job);
    if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job))
        _exit(2);
    pollfd watched[] = {{signalfd(-1, &hangUp, SFD_CLOEXEC), POLLIN, 0}, {commands, POLLIN, 0}};
    while ((watched[0].revents & POLLIN) == 0) {
        if (poll(watched, 2, -1) <= 0 || (watched[1].revents & (POLLIN | POLLHUP)) == 0)
            continue;
        char command = 0;
        if (read(commands, &command, 1) != 1) {
            watched[1].fd = -1;
            continue;
        }
        MoveJob(job, command);
        if (write(report, &command, 1) != 1)
            _exit(2);
    }
    if (hangUps == EHangUps::ParentOnly) {
        Deadline const patience(kHangUpPatience);
        int status = 0;
        while (waitpid(job, &status, WNOHANG) == 0 && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(5));
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    if (hangUps == EHangUps::ShellAndKernel) {
        kill(-job, SIGHUP);
        if (ProcessStopped(job))
            kill(-job, SIGCONT);
        Deadline const patience(kHangUpPatience);
        while (SignalWaiting(job, SIGHUP) && !JobEnded(job) && !patience.expired())
            Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    _exit(0);
}

// The program alone, in a session without a controlling terminal, reading and writing the
// terminal's other side.
[[noreturn]] void RunAlone(int controller, int terminal, SLaunch const& launch)
{
    setsid();
    TakeAShellsSignals();
    if (dup2(terminal, STDIN_FILENO) < 0 || dup2(terminal, STDOUT_FILENO) < 0 || dup2(terminal, STDERR_FILENO) < 0)
        _exit(126);
    close(terminal);
    close(controller);
    Exec(launch);
}

} // namespace

bool SignalWaiting(pid_t process, int signal)
{
    std::optional<unsigned long long> const pending = StatusMask(process, "ShdPnd:");
    return pending && (*pending & (1ull << (signal - 1))) != 0;
}

bool SignalCaught(pid_t process, int signal)
{
    std::optional<unsigned long long> const caught = StatusMask(process, "SigCgt:");
    return caught && (*caught & (1ull << (signal - 1))) != 0;
}

bool SignalBlocked(pid_t thread, int signal)
{
    std::optional<unsigned long long> const blocked = StatusMask(thread, "SigBlk:");
    return !blocked || (*blocked & (1ull << (signal - 1))) != 0;
}

bool ProcessStopped(pid_t process)
{
    std::optional<SProcess> const stat = ReadProcess(process);
    return stat && stat->state == 'T';
}

namespace {

// A thread of the process can take `signal`: the one that waits for it, which unblocks it while
// it waits (from its call until it has taken one), or one that never blocked it.
bool AThreadCanTake(pid_t process, int signal)
{
    std::error_code ignored;
    std::filesystem::path const tasks = "/proc/" + std::to_string(process) + "/task";
    for (std::filesystem::directory_iterator task(tasks, ignored), end; !ignored && task != end; task.increment(ignored))
        if (!SignalBlocked(static_cast<pid_t>(std::stol(task->path().filename().string())), signal))
            return true;
    return false;
}

} // namespace

bool SignalTaken(pid_t process, int signal)
{
    // Read in this order: a thread that can take it again after the signal was gone took it before
    // (the thread blocks it again before it takes one).
    bool const waiting = SignalWaiting(process, signal);
    return !waiting && AThreadCanTake(process, signal);
}

bool SignalDealtWith(pid_t process, int signal)
{
    // Read in this order: a signal still waiting after no thread could take it was waiting all
    // along, and a thread that can take it again after the signal was gone took it before.
    bool const waitingBefore = SignalWaiting(process, signal);
    bool const taker = AThreadCanTake(process, signal);
    bool const waitingAfter = SignalWaiting(process, signal);
    return (!waitingBefore && taker) || (waitingAfter && !taker);
}

ClosedTerminalRun::ClosedTerminalRun(std::string const& program, std::vector<std::string> const& arguments,
                                     std::filesystem::path const& folder, std::vector<std::string> const& environment,
                                     std::optional<std::filesystem::path> output, EHangUps hangUps, EJob job)
    : m_OutputFile(std::move(output)), m_HangUps(hangUps)
{
    // What an earlier run wrote there would be read as this one's until the program opens it anew.
    if (m_OutputFile) {
        std::error_code ignored;
        std::filesystem::remove(*m_OutputFile, ignored);
    }
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    // The terminal is an xterm whatever the test's: what the program draws there depends on it.
    std::vector<std::string> withTerminal = environment;
    auto const namesTerminal = [](std::string const& entry) { return entry.starts_with("TERM="); };
    if (std::none_of(environment.begin(), environment.end(), namesTerminal))
        withTerminal.push_back("TERM=xterm");
    std::vector<std::string> envTexts = EnvironmentWith(withTerminal);
    std::vector<char*> const argv = Pointers(argvTexts);
    std::vector<char*> const envp = Pointers(envTexts);
    std::string const folderText = folder.string();
    std::string const outputText = m_OutputFile ? m_OutputFile->string() : std::string();
    SLaunch const launch{program.c_str(), argv.data(), envp.data(), folderText.c_str(),
                         m_OutputFile ? outputText.c_str() : nullptr};
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;

    if (hangUps == EHangUps::None) {
        int terminal = -1;
        if (openpty(&m_Controller, &terminal, nullptr, nullptr, &size) != 0)
            return;
        m_Program = fork();
        if (m_Program == 0)
            RunAlone(m_Controller, terminal, launch);
        close(terminal);
    } else {
        // The job outlives its shell: it becomes this process's child then, to be waited for.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int report[2];
        int commands[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        if (pipe2(commands, O_CLOEXEC) != 0) {
            close(report[0]);
            close(report[1]);
            return;
        }
        m_Shell = forkpty(&m_Controller, nullptr, nullptr, &size);
        if (m_Shell == 0) {
            close(report[0]);
            close(commands[1]);
            RunShell(report[1], commands[0], launch, hangUps, job);
        }
        close(report[1]);
        close(commands[0]);
        m_Replies = report[0];
        m_Commands = commands[1];
        pid_t started = -1;
        if (m_Shell > 0 && read(m_Replies, &started, sizeof started) == static_cast<ssize_t>(sizeof started))
            m_Program = started;
    }
    if (m_Controller >= 0) {
        fcntl(m_Controller, F_SETFL, fcntl(m_Controller, F_GETFL) | O_NONBLOCK);
        fcntl(m_Controller, F_SETFD, FD_CLOEXEC);
    }
}

ClosedTerminalRun::~ClosedTerminalRun()
{
    if (m_Program > 0 && !m_Ended)
        kill(m_Program, SIGKILL);
    if (m_Controller >= 0)
        close(m_Controller);
    for (int const fd : {m_Commands, m_Replies})
        if (fd >= 0)
            close(fd);
    if (m_Shell > 0)
        waitpid(m_Shell, nullptr, 0);
    if (m_Program > 0 && !m_Ended)
        waitpid(m_Program, nullptr, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool ClosedTerminalRun::ReadTerminal()
{
    char block[4096];
    ssize_t const got = m_Controller >= 0 ? read(m_Controller, block, sizeof block) : 0;
    if (got > 0) {
        m_Output.append(block, static_cast<std::size_t>(got));
        return true;
    }
    // EIO: every process of the terminal has closed it.
    return got < 0 && errno == EAGAIN;
}

bool ClosedTerminalRun::WaitFor(std::string const& text)
{
    Deadline const patience(kHangUpPatience);
    while (!patience.expired()) {
        bool const open = ReadTerminal();
        std::string written = m_Output;
        if (m_OutputFile) {
            std::ifstream file(*m_OutputFile);
            written.assign(std::istreambuf_iterator<char>(file), {});
        }
        if (written.find(text) != std::string::npos)
            return true;
        if ((!open && !m_OutputFile) || ProcessStopped(m_Program))
            return false;
        Clock::sleep_for(kTerminalPollPause);
    }
    return false;
}

void ClosedTerminalRun::Type(std::string const& text)
{
    if (m_Controller >= 0) {
        [[maybe_unused]] ssize_t const written = write(m_Controller, text.data(), text.size());
    }
}

bool ClosedTerminalRun::WaitUntilStopped()
{
    Deadline const patience(kHangUpPatience);
    while (!ProcessStopped(m_Program)) {
        if (patience.expired())
            return false;
        ReadTerminal();
        Clock::sleep_for(kTerminalPollPause);
    }
    return true;
}

bool ClosedTerminalRun::Tell(char command)
{
    if (m_Commands < 0 || write(m_Commands, &command, 1) != 1)
        return false;
    // The shell's answer, once the job has been moved.
    pollfd reply{m_Replies, POLLIN, 0};
    char done = 0;
    Deadline const patience(kHangUpPatience);
    while (!patience.expired()) {
        ReadTerminal();
        if (poll(&reply, 1, static_cast<int>(kTerminalPollPause.count())) > 0)
            return read(m_Replies, &done, 1) == 1 && done == command;
    }
    return false;
}

bool ClosedTerminalRun::Foreground()
{
    return Tell('f');
}

bool ClosedTerminalRun::Background()
{
    return Tell('b');
}

int ClosedTerminalRun::Finish()
{
    Deadline const patience(kHangUpPatience);
    while (!patience.expired()) {
        ReadTerminal();
        // A job that has ended stays its shell's until the shell ends: its exit status is read where
        // it waits to be collected.
        std::optional<SProcess> const stat = ReadProcess(m_Program);
        if (!stat || stat->state == 'T')
            return -1;
        if (stat->state == 'Z')
            return WIFEXITED(stat->exitStatus) ? WEXITSTATUS(stat->exitStatus) : -1;
        Clock::sleep_for(kTerminalPollPause);
    }
    return -1;
}

termios ClosedTerminalRun::Modes() const
{
    // The controller's side answers with the terminal's.
    termios modes{};
    if (m_Controller >= 0)
        tcgetattr(m_Controller, &modes);
    return modes;
}

int ClosedTerminalRun::CloseTerminal()
{
    if (m_Controller < 0 || m_Program <= 0)
        return -1;
    char block[4096];
    for (ssize_t got; (got = read(m_Controller, block, sizeof block)) > 0;)
        m_Output.append(block, static_cast<std::size_t>(got));
    close(m_Controller);
    m_Controller = -1;
    int shellStatus = 0;
    if (m_Shell > 0)
        waitpid(m_Shell, &shellStatus, 0);
    m_Shell = -1;
    if (m_HangUps == EHangUps::ParentOnly) {
        // The parent has waited for the program, and exits with its code.
        m_Ended = true;
        return WIFEXITED(shellStatus) ? WEXITSTATUS(shellStatus) : -1;
    }
    Deadline const patience(kHangUpPatience);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(m_Program, &status, WNOHANG)) == 0 && !patience.expired())
        Clock::sleep_for(kTerminalPollPause);
    if (ended != m_Program)
        return -1;
    m_Ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace benchtest
