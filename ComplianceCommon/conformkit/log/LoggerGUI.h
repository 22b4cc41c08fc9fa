#pragma once
// The logger of the graphical front end: buffers each line and makes the window refresh.
#include <chrono>
#include <mutex>
#include <optional>

#include "conformkit/log/Logger.h"
#include "groundwork/Clock.h"

class ZelLoggerGUI : public ZelLogger
{
public:
    // realTime paces the forced refreshes: real time, never the bench's stepped clock, which a
    // reading would move.
    explicit ZelLoggerGUI(ClockSource& realTime = Clock::RealTime()) : m_RealTime(realTime) {}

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
    ClockSource& m_RealTime;
    std::chrono::milliseconds m_FrameInterval = kFrameInterval;
    // When the last forced refresh ended, none before the first; guarded by m_SendUpdateMutex.
    // Not a time of its own: the clock's epoch is the machine's boot, minutes ago on a fresh one.
    std::optional<ClockSource::time_point> m_LastWaitEnd;
};
