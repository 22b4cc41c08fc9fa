#include "TerminalSession.h"

#include "ShellSignals.h"
#include "groundwork/Clock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchcmdtest {

namespace {

// Generous: a slow shared machine must not fail a test; a hung program must.
constexpr std::chrono::seconds kPatience{60};
constexpr std::chrono::milliseconds kPollPause{5};
// What the session's terminal is: one that takes control sequences, whatever terminal the tests
// were started from (an editor's or a CI runner's "dumb" one makes the program leave them out).
constexpr const char* kTerminalType = "xterm";

[[noreturn]] void RunChild(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder, const std::optional<std::string>& input)
{
    benchtest::TakeAShellsSignals();
    if (chdir(folder.c_str()) != 0 || setenv("TERM", kTerminalType, 1) != 0)
        _exit(126);
    if (input) {
        const int fd = open(input->c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0)
            _exit(126);
        close(fd);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& folder, const std::optional<std::string>& input)
{
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    m_Child = forkpty(&m_Controller, nullptr, nullptr, &size);
    if (m_Child == 0)
        RunChild(program, arguments, folder, input);
    if (m_Controller >= 0)
        fcntl(m_Controller, F_SETFL, fcntl(m_Controller, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession()
{
    if (m_Child > 0 && !m_ExitCode) {
        kill(m_Child, SIGKILL);
        waitpid(m_Child, nullptr, 0);
    }
    if (m_Controller >= 0)
        close(m_Controller);
}

bool TerminalSession::ReadSome()
{
    char block[4096];
    const ssize_t got = read(m_Controller, block, sizeof block);
    if (got > 0) {
        m_Output.append(block, static_cast<std::size_t>(got));
        return true;
    }
    // EIO: the program closed the terminal (it ended).
    if (got == 0 || errno != EAGAIN)
        return false;
    Clock::sleep_for(kPollPause);
    return true;
}

bool TerminalSession::WaitFor(const std::string& text)
{
    const Deadline deadline(kPatience);
    while (!deadline.expired()) {
        const std::size_t found = m_Output.find(text, m_Seen);
        if (found != std::string::npos) {
            m_Seen = found + text.size();
            return true;
        }
        if (!ReadSome())
            return m_Output.find(text, m_Seen) != std::string::npos;
    }
    return false;
}

void TerminalSession::Type(const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = write(m_Controller, text.data() + written, text.size() - written);
        if (put <= 0)
            return;
        written += static_cast<std::size_t>(put);
    }
}

void TerminalSession::Signal(int signal)
{
    if (m_Child > 0)
        kill(m_Child, signal);
}

int TerminalSession::Finish()
{
    return FinishAnswering("", "");
}

int TerminalSession::FinishAnswering(const std::string& prompt, const std::string& key)
{
    const Deadline deadline(kPatience);
    std::size_t answered = prompt.empty() ? 0 : Count(prompt);
    while (!deadline.expired() && ReadSome()) {
        for (std::size_t shown = prompt.empty() ? 0 : Count(prompt); answered < shown; ++answered)
            Type(key);
    }
    if (m_ExitCode)
        return *m_ExitCode;
    int status = 0;
    const pid_t ended = waitpid(m_Child, &status, deadline.expired() ? WNOHANG : 0);
    if (ended != m_Child)
        return -1;
    return Reaped(status);
}

int TerminalSession::ExitCode()
{
    const Deadline deadline(kPatience);
    while (!m_ExitCode && !deadline.expired()) {
        int status = 0;
        if (waitpid(m_Child, &status, WNOHANG) == m_Child)
            return Reaped(status);
        if (!ReadSome())
            Clock::sleep_for(kPollPause);
    }
    return m_ExitCode.value_or(-1);
}

int TerminalSession::Reaped(int status)
{
    m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *m_ExitCode;
}

std::size_t TerminalSession::Count(const std::string& text) const
{
    std::size_t count = 0;
    for (std::size_t at = m_Output.find(text); at != std::string::npos; at = m_Output.find(text, at + 1))
        ++count;
    return count;
}

} // namespace benchcmdtest
