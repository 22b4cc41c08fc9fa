// The end of the window whose display has gone.
#include <chrono>
#include <csignal>

#include <QCoreApplication>
#include <QEvent>

#include "conformkit/log/Logger.h"
#include "groundwork/Clock.h"
#include "groundwork/ProgramEnd.h"
#include "benchview/ZelApp.h"

namespace {

// How often the window's thread looks for what the run asks of it: a refresh waits this long.
constexpr std::chrono::milliseconds kAnswerInterval{5};

} // namespace

int ZelApp::StopForLostDisplay()
{
    // The report says why a run stopped that nobody aborted.
    CAppState::Log()->Write(TEST_STATUS_PASS, Minimal, "The window's display has gone away.");
    // As a hang-up, which the display's going away is: a run whose suite has not ended is asked to
    // abort, and the open prompt closes. Where hang-ups are ignored (nohup) the window stops all the
    // same: it cannot go on without its display.
    if (program_end::TerminalGone(program_end::EHangUp::DoesNotCome))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    else
        StopForSignal(SignalMoment(SIGHUP));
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
    // The run has written its report and let go of its files. A loop begun on this thread from
    // here on (a prompt of the clean-up function) ends at once, before it meets the display.
    int const exitCode = program_end::ExitCode(0);
    QCoreApplication::exit(exitCode);
    return exitCode;
}
