#include "benchcmd/SuiteRun.h"

#include "benchcmd/CommandLineUI.h"
#include "benchcmd/TestSuiteCaller.h"
#include "benchcmd/TextOutputterConsole.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/RunReport.h"
#include "conformkit/log/TestSuiteLog.h"

#include "planreader/CallTree.h"
#include "planreader/TestSuiteState.h"

#include "groundwork/Clock.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/UserAbort.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Waits for the run's result while writing out what it logs meanwhile.
void WaitForResult(std::future<TEST_STATUS>& future, TextOutputterConsole& outputter)
{
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        outputter.WriteBufferedText(false);
        Clock::real_sleep_for(std::chrono::microseconds(1));
    }
}

void ReportRunResult(std::future<TEST_STATUS>& future)
{
    ZelLogger& log = *CAppState::Log();
    try {
        const TEST_STATUS status = future.get();
        log.Write(TEST_STATUS_PASS, Verbose, "Test Suite completed: result = 0x%08X", status);
    } catch (const ZelUserAbort&) {
        log.Write(TEST_STATUS_ABORT, "User aborted test suite.");
    } catch (const std::exception& error) {
        log.Write(TEST_STATUS_ABORT, "CallTree() exited unexpectedly: %s", error.what());
    } catch (...) {
        log.Write(TEST_STATUS_ABORT, "CallTree() exited unexpectedly.");
    }
}

// The first signal during the run is the operator's abort: the run stops at its next abort
// check, and any prompt waiting for the operator ends. The abort is shown at once: the run may be
// held up by a disk for a while before it writes out anything again, and an operator who sees
// nothing presses Ctrl-C again, which ends the program without its report.
// False when there was nothing left to abort: the suite had ended.
bool AbortOnSignal(QCoreApplication& application)
{
    if (!ZelUserAbort::RequestUserAbort())
        return false;
    QMetaObject::invokeMethod(
        &application,
        [] {
            CAppState::Log()->Write(TEST_STATUS_ABORT, Minimal, "TEST SUITE ABORTED BY USER.");
            CAppState::Outputter()->WriteBufferedText(false);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

void RunSuiteOnThread(QCoreApplication* application, TestSuiteState* state, std::promise<TEST_STATUS>* result,
                      const std::function<bool()>& writeReport)
{
    command_line_ui::PromptConnections binding(application, Qt::BlockingQueuedConnection, true);
    try {
        auto callTree = std::make_unique<CCallTree>(state);
        callTree->WhenSuiteEnds(writeReport);
        const QByteArray suiteName = state->TestName().toUtf8();
        auto suiteLog = std::make_unique<CTestSuiteLog>(suiteName.constData(), CAppState::AppSettings()->AppName(), "",
                                                        state->HasTestFunction());
        CAppState::TestSuiteLog(suiteLog.release());
        CAppState::Log()->InitTestSuite();
        CAppState::TestSuiteLog()->SuiteStartTime();
        CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "Running Call Tree");
        result->set_value(callTree->CallTree());
    } catch (...) {
        try {
            result->set_exception(std::current_exception());
        } catch (...) {
            // The result was already set; what came after it is lost.
        }
    }
}

int RunTestSuite(QCoreApplication& application, TestSuiteState& state, TextOutputterConsole& outputter)
{
    CRunReport report(true);
    ZelUserAbort::EnableUserAbort(true);
    {
        // One once the suite has ended (its clean-up, the closing prompt) finds nothing left to
        // abort and changes nothing.
        const program_end::StopOnFirstSignal abortOnSignal([&application](int) { return AbortOnSignal(application); });
        std::promise<TEST_STATUS> result;
        std::future<TEST_STATUS> future = result.get_future();
        std::thread runThread;
        TestSuiteCaller caller(&application);
        // Once the suite has ended a signal has nothing left to abort: abort ends before its report is written.
        const std::function<bool()> writeReport = [&report] { return report.WriteAtSuiteEnd(); };
        QObject::connect(
            &caller, &TestSuiteCaller::MakeCall, &application,
            [&] { runThread = std::thread(RunSuiteOnThread, &application, &state, &result, writeReport); },
            Qt::AutoConnection);
        QTimer::singleShot(0, Qt::PreciseTimer, &caller, &TestSuiteCaller::MakeCall);
        application.exec();

        WaitForResult(future, outputter);
        ReportRunResult(future);
        if (runThread.joinable())
            runThread.join();
        report.Write();
        // What the signal's abort logged on the main thread, once the loop has ended.
        QCoreApplication::sendPostedEvents(&application);
        outputter.WriteBufferedText(false);
    }
    ZelUserAbort::EnableUserAbort(false);
    return program_end::ExitCode(report.Failed() ? 1 : 0);
}
