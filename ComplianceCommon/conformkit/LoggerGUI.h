#pragma once
// The logger of the graphical front end: buffers each line and makes the window refresh.
#include <mutex>

#include "Logger.h"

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

// Both loggers put a line into the output buffer and the current test's HTML block the same way.
void BufferAndLogLine(LOG_TYPE type, std::string&& line, CFormatInfo const* format);
