#include "PrivateWaylandServer.h"

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "UnattendedProcess.h"

namespace benchtest {

namespace {

constexpr char const* kSocket = "wayland-bench";
// A socket's path holds at most 107 bytes, and a test's own folder may be deeper than that: the
// compositor starts in its runtime folder and names it by its working folder, and its clients
// name the socket through the compositor's working folder, each path a few bytes whatever the depth.
constexpr char const* kRuntimeByWorkingFolder = "XDG_RUNTIME_DIR=/proc/self/cwd";

} // namespace

PrivateWaylandServer::PrivateWaylandServer(std::filesystem::path const& runtime, std::filesystem::path const& output,
                                           std::chrono::seconds startLimit)
    : m_Runtime(runtime)
{
    std::error_code made;
    std::filesystem::create_directories(runtime, made);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, made);
    m_Server = StartUnattended("weston",
                               {"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocket,
                                "--idle-time=0", "--no-config"},
                               {kRuntimeByWorkingFolder}, output, runtime);
    // It listens once its socket is there; it may end first.
    auto const deadline = std::chrono::steady_clock::now() + startLimit;
    m_State = EState::NoAnswer;
    while (m_Server > 0) {
        std::error_code ignored;
        if (std::filesystem::exists(runtime / kSocket, ignored)) {
            m_State = EState::Running;
            m_Display = "/proc/" + std::to_string(m_Server) + "/cwd/" + kSocket;
            return;
        }
        if (waitpid(m_Server, nullptr, WNOHANG) == m_Server) {
            m_Server = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        usleep(10000);
    }
    m_State = EState::CannotRun;
}

PrivateWaylandServer::~PrivateWaylandServer()
{
    End();
}

void PrivateWaylandServer::End()
{
    if (m_Server > 0)
        EndUnattended(m_Server);
    m_Server = -1;
    m_Display.clear();
}

} // namespace benchtest
