#pragma once
// The logger of the graphical front end: buffers each line and makes the window refresh.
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

private:
    static std::mutex m_SendUpdateMutex;
};
