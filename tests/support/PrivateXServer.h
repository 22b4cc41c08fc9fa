#pragma once
// An X server of its own (Xvfb) on a display number it picks itself, for the programs that draw
// on a real display; ended when this goes, or before, to take the display away from them.
#include <chrono>
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace benchtest {

class PrivateXServer
{
public:
    enum class EState {
        Running,
        // Not installed, or it ended without taking a display: it cannot run here.
        CannotRun,
        // Still starting when the time was up.
        NoAnswer,
    };

    // The server's own output goes to `output`.
    explicit PrivateXServer(std::filesystem::path const& output,
                            std::chrono::seconds startLimit = std::chrono::seconds(60));
    ~PrivateXServer();
    PrivateXServer(PrivateXServer const&) = delete;
    PrivateXServer& operator=(PrivateXServer const&) = delete;

    EState State() const { return m_State; }
    // ":<number>" while it runs; empty otherwise.
    std::string const& Display() const { return m_Display; }
    // Ends the server and waits for it: the display goes away under whatever uses it.
    void End();

private:
    pid_t m_Server = -1;
    EState m_State = EState::CannotRun;
    std::string m_Display;
};

} // namespace benchtest
