#include "conformkit/log/LoggerGUI.h"

#include <QEventLoop>
#include <QTimer>

#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "log/internal/LogLine.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/log/TextOutputter.h"
#include "conformkit/input/UIUpdate.h"

std::mutex ZelLoggerGUI::m_SendUpdateMutex;

void ZelLoggerGUI::InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format)
{
    BufferAndLogLine(type, PrepStatementForOutput(type, text), format);
}

void ZelLoggerGUI::SendUpdate(bool force, TextOutputter& outputter)
{
    if (outputter.Object() == nullptr)
        return;
    std::lock_guard lock(m_SendUpdateMutex);
    CQtSignaler* signaler = CAppState::QtSignaler();
    if (signaler == nullptr)
        return;
    signaler->RefreshInit();
    // The services force a refresh after nearly every call, and a round trip to the window costs
    // more than the call. Within a frame of the last wait the refresh is asked for as an unforced
    // one: the window writes it, in order, before anything asked of it later (a prompt, the end of
    // the run). An unforced refresh the window has not yet begun to write is asked for once: that
    // write takes all there is.
    bool const withinFrame = m_LastWaitEnd && m_RealTime.now() - *m_LastWaitEnd < m_FrameInterval;
    if (!force || withinFrame) {
        if (outputter.OutputBuffer()->AskRefresh())
            CUIUpdate::GetUIUpdate()->RefreshOutput(false);
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    auto done = QObject::connect(signaler, &CQtSignaler::RefreshDone, &loop, [&loop, &timer] {
        timer.stop();
        loop.quit();
    });
    auto timedOut = QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    CUIUpdate::GetUIUpdate()->RefreshOutput(true);
    if (!signaler->RefreshCompleted()) {
        // The clock facility decides how long the time-out lasts in real time.
        auto wait = Clock::Source().real_length(std::chrono::milliseconds(kRefreshTimeoutMs));
        timer.start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
        loop.exec();
    }
    QObject::disconnect(done);
    QObject::disconnect(timedOut);
    m_LastWaitEnd = m_RealTime.now();
}
