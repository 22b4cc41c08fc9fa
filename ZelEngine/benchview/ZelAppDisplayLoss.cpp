// The end of the window whose display has gone.
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <QCoreApplication>
#include <QEvent>

#include "conformkit/log/Logger.h"
#include "groundwork/Clock.h"
#include "groundwork/SignalExit.h"
#include "benchview/ZelApp.h"

namespace {

// How often the window's thread looks for what the run asks of it: a refresh waits this long.
constexpr std::chrono::milliseconds kAnswerInterval{5};

} // namespace

void ZelApp::EndForLostDisplay()
{
    // The report says why a run stopped that nobody aborted.
    CAppState::Log()->Write(TEST_STATUS_PASS, Minimal, "The window's display has gone away.");
    // As a hang-up: a run whose suite has not ended is asked to abort, and the open prompt closes.
    SSignalMoment const at = SignalMoment(SIGHUP);
    StopForSignal(at);
    // A prompt the run waits on can never be answered now, not even one this thread is held in.
    m_windowCalls.GiveUp();
    // Back in the event loop the display's plugin would end the process at once. Only the calls
    // the run posts (its refreshes) and the end of its future are delivered here: nothing is drawn.
    while (m_runState == 1) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (m_runWatcher)
            QCoreApplication::sendPostedEvents(m_runWatcher.get(), QEvent::FutureCallOut);
        // A wait for another thread: real time, whatever the bench's clock.
        Clock::RealTime().sleep_for(kAnswerInterval);
    }
    // The run has written its report and let go of its files; what the bench keeps goes with the
    // static objects, once no signal thread is left to touch them.
    signal_exit::SignalThread::EndTheLiveOne();
    std::exit(ExitCodeFor(at));
}
