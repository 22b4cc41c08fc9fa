#pragma once
// The logger of the graphical front end: buffers each line and makes the window refresh.
#include <chrono>
#include <mutex>

#include "conformkit/log/Logger.h"

class ZelLoggerGUI : public ZelLogger
{
public:
    ZelLoggerGUI() = default;

    void SendUpdate(bool force, TextOutputter& outputter) override;
    CSafeString GetUiHelperLibName() override { return CSafeString("promptkit"); }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) override;

    // How long a forced refresh waits for the window's answer.
    static constexpr int kRefreshTimeoutMs = 10000;
    // A forced refresh waits for the window at most once in this long, a screen's frame.
    static constexpr std::chrono::milliseconds kFrameInterval{20};
    void FrameInterval(std::chrono::milliseconds interval) { m_FrameInterval = interval; }

private:
    static std::mutex m_SendUpdateMutex;
    std::chrono::milliseconds m_FrameInterval = kFrameInterval;
    // When the last forced refresh ended; guarded by m_SendUpdateMutex.
    std::chrono::steady_clock::time_point m_LastWaitEnd{};
};
