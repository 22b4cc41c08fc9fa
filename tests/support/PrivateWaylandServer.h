#pragma once
// A Wayland compositor of its own (weston, headless) on a socket in a runtime folder of its own,
// for the programs that draw on a real display; ended when this goes, or before, to take the
// display away from them.
#include <chrono>
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace benchtest {

class PrivateWaylandServer
{
public:
    enum class EState {
        Running,
        // Not installed, or it ended without making its socket: it cannot run here.
        CannotRun,
        // Still starting when the time was up.
        NoAnswer,
    };

    // The compositor's runtime folder (XDG_RUNTIME_DIR) is `runtime`, made here; its output goes to
    // `output`.
    PrivateWaylandServer(std::filesystem::path const& runtime, std::filesystem::path const& output,
                         std::chrono::seconds startLimit = std::chrono::seconds(60));
    ~PrivateWaylandServer();
    PrivateWaylandServer(PrivateWaylandServer const&) = delete;
    PrivateWaylandServer& operator=(PrivateWaylandServer const&) = delete;

    EState State() const { return m_State; }
    // The socket's path (WAYLAND_DISPLAY) while it runs; empty otherwise.
    std::string const& Display() const { return m_Display; }
    std::filesystem::path const& Runtime() const { return m_Runtime; }
    // Ends the compositor and waits for it: the display goes away under whatever uses it.
    void End();

private:
    pid_t m_Server = -1;
    EState m_State = EState::CannotRun;
    std::string m_Display;
    std::filesystem::path m_Runtime;
};

} // namespace benchtest
