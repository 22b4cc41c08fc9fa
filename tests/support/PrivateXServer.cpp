#include "PrivateXServer.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "UnattendedProcess.h"

namespace benchtest {

PrivateXServer::PrivateXServer(std::filesystem::path const& output, std::chrono::seconds startLimit)
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    // The server inherits only the end it writes its display number to.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    std::string const fd = std::to_string(ends[1]);
    m_Server = StartUnattended("Xvfb", {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                               {}, output);
    close(ends[1]);
    // The number and a line end once it listens; the end of the pipe when it ended first.
    std::string number;
    bool answered = false;
    using std::chrono::steady_clock;
    auto const deadline = steady_clock::now() + startLimit;
    while (m_Server > 0 && !answered) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        pollfd reader{ends[0], POLLIN, 0};
        int const ready = left.count() > 0 ? poll(&reader, 1, static_cast<int>(left.count())) : 0;
        if (ready == 0) {
            m_State = EState::NoAnswer;
            break;
        }
        char ch = 0;
        ssize_t const got = ready > 0 ? read(ends[0], &ch, 1) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        answered = got <= 0 || ch == '\n';
        if (!answered)
            number += ch;
    }
    close(ends[0]);
    if (answered && !number.empty()) {
        m_State = EState::Running;
        m_Display = ":" + number;
    }
}

PrivateXServer::~PrivateXServer()
{
    End();
}

void PrivateXServer::End()
{
    if (m_Server > 0)
        EndUnattended(m_Server);
    m_Server = -1;
    m_Display.clear();
}

} // namespace benchtest
