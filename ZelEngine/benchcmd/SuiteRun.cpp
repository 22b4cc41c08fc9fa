#include "benchcmd/SuiteRun.h"

#include "benchcmd/CommandLineUI.h"
#include "benchcmd/TestSuiteCaller.h"
#include "benchcmd/TextOutputterConsole.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"

#include "planreader/CallTree.h"
#include "planreader/TestSuiteState.h"

#include "groundwork/Clock.h"
#include "groundwork/UserAbort.h"

#include <QCoreApplication>
#include <QTimer>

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
        log.DumpSummaryCounts();
    } catch (const ZelUserAbort&) {
        log.Write(TEST_STATUS_ABORT, "User aborted test suite.");
    } catch (const std::exception& error) {
        log.Write(TEST_STATUS_ABORT, "CallTree() exited unexpectedly: %s", error.what());
    } catch (...) {
        log.Write(TEST_STATUS_ABORT, "CallTree() exited unexpectedly.");
    }
}

} // namespace

void RunSuiteOnThread(QCoreApplication* application, TestSuiteState* state, std::promise<TEST_STATUS>* result)
{
    command_line_ui::PromptConnections binding(application, Qt::BlockingQueuedConnection, true);
    try {
        auto callTree = std::make_unique<CCallTree>(state);
        const QByteArray suiteName = state->TestName().toUtf8();
        auto suiteLog = std::make_unique<CTestSuiteLog>(suiteName.constData(), CAppState::AppSettings()->AppName(), "",
                                                        state->HasTestFunction());
        CAppState::TestSuiteLog(suiteLog.release());
        CAppState::Log()->InitTestSuite();
        CAppState::TestSuiteLog()->SuiteStartTime();
        CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "Running Call Tree");
        result->set_value(callTree->CallTree());
        CAppState::TestSuiteLog()->SuiteStopTime();
    } catch (...) {
        // The report's duration needs the stop time also when the run broke off.
        if (CTestSuiteLog* suiteLog = CAppState::TestSuiteLog())
            suiteLog->SuiteStopTime();
        try {
            result->set_exception(std::current_exception());
        } catch (...) {
            // The result was already set; what came after it is lost.
        }
    }
}

void RunTestSuite(QCoreApplication& application, TestSuiteState& state, TextOutputterConsole& outputter)
{
    std::promise<TEST_STATUS> result;
    std::future<TEST_STATUS> future = result.get_future();
    std::thread runThread;
    TestSuiteCaller caller(&application);
    QObject::connect(
        &caller, &TestSuiteCaller::MakeCall, &application,
        [&] { runThread = std::thread(RunSuiteOnThread, &application, &state, &result); }, Qt::AutoConnection);
    QTimer::singleShot(0, Qt::PreciseTimer, &caller, &TestSuiteCaller::MakeCall);
    application.exec();

    WaitForResult(future, outputter);
    ReportRunResult(future);
    if (runThread.joinable())
        runThread.join();
    outputter.WriteBufferedText(false);
}

void WriteSuiteReport()
{
    ZelLogger& log = *CAppState::Log();
    CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    if (suiteLog == nullptr) {
        log.Write(TEST_STATUS_ABORT, "Test suite was not initialized.  No output generated.");
        return;
    }
    // A run the execution lock refused ran nothing: there is nothing to report.
    if (suiteLog->RunProgress() == CTestSuiteLog::ERunProgress::NotStarted) {
        suiteLog->RemoveRunFolder();
        return;
    }
    if (!suiteLog->CreateReportFile())
        return;
    log.Write(TEST_STATUS_PASS, "Report saved to: %s", suiteLog->GetAbsoluteFileName());
    suiteLog->AttemptDeleteTempFiles();
    if (!suiteLog->FixAllFilePermissions())
        log.Write(TEST_STATUS_WARNING, "File permissions not fixed. User might not be able to view logs.");
}
