// Starting a run, its completion and the operator's abort.
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "conformkit/state/AppSettings.h"
#include "planreader/CallTree.h"
#include "conformkit/state/DUTInfo.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ProgramEnd.h"
#include "benchview/FatalContext.h"
#include "conformkit/log/Logger.h"
#include "promptkit/PopupBase.h"
#include "groundwork/QtText.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "benchview/TestSuiteListView.h"
#include "planreader/TestSuiteState.h"
#include "benchview/TextOutputterGui.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInput.h"
#include "benchview/ZelApp.h"
#include "benchview/ZelAppForm.h"
#include "groundwork/ZelException.h"

void ZelApp::LogAndShow(TEST_STATUS status, ELogLevel level, QString const& text)
{
    CAppState::Log()->Write(status, level, "%s", ToSafeString(text));
    if (CAppState::MainWindow() != nullptr)
        CAppState::MainWindow()->m_outputter->WriteOutput(false);
}

void ZelApp::on_runButton_clicked()
{
    StartTestSuite();
}

void ZelApp::UpdateExecutionType(ETestSuiteExecutionType et)
{
    switch (et) {
    case ExecutionTypeNormal:
        m_ui->validateOnlyCheckBox->setChecked(false);
        break;
    case ExecutionTypeValidate:
        m_ui->validateOnlyCheckBox->setChecked(true);
        break;
    default:
        DoThrow<ZelException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nUnexpected Execution Type provided: %d",
                              "ZelEngine/benchview/ZelApp", 702, "UpdateExecutionType", static_cast<int>(et));
    }
}

void ZelApp::SetRunState(int state)
{
    m_runState = state;
    bool const running = state == 1;
    if (state == 1) {
        m_ui->runButton->setText(tr("Abort"));
        m_ui->launchReportButton->setEnabled(false);
    } else if (state == 0 || state == 2 || state == 3) {
        m_ui->runButton->setText(tr("Run"));
        m_ui->launchReportButton->setEnabled(m_reportAvailable);
    }
    m_ui->runButton->setEnabled(state != 2);
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->exitButton), static_cast<QWidget*>(m_ui->openReportDirButton),
                            static_cast<QWidget*>(m_ui->testSuitesListView),
                            static_cast<QWidget*>(m_ui->testModeGroupBox),
                            static_cast<QWidget*>(m_ui->refreshTestSuitesButton),
                            static_cast<QWidget*>(m_ui->testDescLineEdit)})
        widget->setEnabled(!running);
    m_notRunning = !running;
    bool const filters = !running && CAppState::IsCurrentFilter();
    m_ui->filtersLabel->setEnabled(filters);
    m_ui->filtersCombo->setEnabled(filters);
    if (CAppState::InCertificationMode()) {
        CDUTInfo info(true);
        m_ui->deviceInfoLabel->setText(QString::fromUtf8(info.MakeDisplayString().get()));
        m_ui->deviceInfoGroupBox->setEnabled(!running);
    }
}

void ZelApp::RestoreAfterFailedStart()
{
    {
        std::lock_guard lock(s_popupMutex);
        s_runInProgress = false;
    }
    m_runWatcher.reset();
    UserAbortResetRefresh(true);
    SetRunState(2);
    m_callTree.reset();
}

void ZelApp::ReportStartFailure(QString const& text)
{
    RestoreAfterFailedStart();
    m_outputter->SetPalette(PaletteAlternative);
    LogAndShow(TEST_STATUS_ABORT, Minimal, text);
}

void ZelApp::StartTestSuite()
{
    if (AbortTestSuite(true))
        return;
    ZelUserAbort::UserAbortReset();
    ZelUserAbort::EnableUserAbort(true);
    s_stopReached = false;
    CAppState::UserInput()->ClearUserInputState();
    CAppSettings* settings = CAppState::AppSettings();
    settings->SyncSettings();
    std::uint64_t value = 0;
    if (settings->DoGetAppSettingInt("ZelLogVerbosity", value, ScopeUserApplication, 10))
        CAppState::ZelLogVerbosityLevel(static_cast<ELogLevel>(value & 0xFF));
    if (settings->DoGetAppSettingInt("ZelMinimumDisplayUpdateTime", value, ScopeUserApplication, 10))
        CAppState::ZelMinimumDisplayUpdateTime(static_cast<unsigned>(value));

    TestSuiteState* suite = m_currentTestSuite;
    if (suite == nullptr || !suite->m_Parsed || !suite->m_Runnable)
        return;
    CAppState::TestDescription(ToSafeString(m_ui->testDescLineEdit->text()));
    m_callTree.reset();

    try {
        SetRunState(1);
        m_outputter->ClearOutput(PaletteNormal);
        ZelPopupBase::ResetPosition();
        CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "Starting test suite...");
        m_runWatcher = std::make_unique<QFutureWatcher<bool>>();
        connect(m_runWatcher.get(), &QFutureWatcher<bool>::finished, this, &ZelApp::RunFinished);
        m_callTree = std::make_unique<CCallTree>(suite);
        m_outputter->WriteOutput(false);
        QFuture<bool> future = QtConcurrent::run(&m_runPool, RunCallTreeWorker, this);
        std::lock_guard lock(s_popupMutex);
        s_runInProgress = true;
        m_runWatcher->setFuture(future);
    } catch (std::bad_alloc const&) {
        // Restore first so the window can still close; then say what happened.
        RecordAllocationFailure("std::bad_alloc");
        ReportStartFailure(FormatUnexpectedFailure("std::bad_alloc"));
    } catch (xercesc::OutOfMemoryException const&) {
        RecordAllocationFailure("xercesc_3_3::OutOfMemoryException");
        ReportStartFailure(FormatUnexpectedFailure("xercesc_3_3::OutOfMemoryException"));
    } catch (ZelUserAbort const&) {
        ReportStartFailure(QStringLiteral("TEST ABORTED BY USER (caught in main thread)."));
    } catch (std::exception const& failure) {
        ReportStartFailure(FormatUnexpectedFailure(failure));
    }
}

void ZelApp::RunFinished()
{
    s_stopReached = false;
    ZelUserAbort::EnableUserAbort(false);
    UserAbortResetRefresh(true);
    std::unique_lock lock(s_popupMutex);
    if (!s_runInProgress)
        return;
    s_runInProgress = false;
    ZelPopupBase::ResetPosition();

    bool const deviceInfoGood = CAppState::DutInfoGood();
    TEST_STATUS status = CAppState::Log()->TestStatus();
    if (!m_runWatcher)
        status |= TEST_STATUS_ABORT;
    // The watcher is still delivering this signal: it goes once control is back in the loop.
    if (m_runWatcher)
        m_runWatcher.release()->deleteLater();
    // A run stopped by the device check, or refused by the execution lock, wrote no report; the
    // first has no status of its own. A report exists under its name only once written whole.
    CTestSuiteLog const* report = CAppState::TestSuiteLog();
    std::error_code ignored;
    m_reportAvailable = deviceInfoGood && report != nullptr &&
                        report->RunProgress() != CTestSuiteLog::ERunProgress::NotStarted &&
                        std::filesystem::is_regular_file(report->GetAbsoluteFileName().to_path(), ignored);
    if (!deviceInfoGood)
        status = TEST_STATUS_ABORT;
    lock.unlock();
    SetRunState(3);
    CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "Call Tree run completed, returning %08X.",
                            static_cast<unsigned>(status));
    m_outputter->WriteOutput(false);
    CAppState::UserInput()->ClearUserInputState();
    if (!deviceInfoGood) {
        // Selecting again clears the view, so the reason is written after it, where it stays.
        SelectTestSuite(m_ui->testSuitesListView->currentIndex());
        CAppState::Log()->Write(TEST_STATUS_ERROR, Minimal, "Invalid Certification Mode settings.  Test suite not run.");
        m_outputter->WriteOutput(false);
    }
    if (m_exitAfterRun)
        QCoreApplication::exit(program_end::ExitCode(0));
}

ZelApp::SSignalMoment ZelApp::SignalMoment(int signal)
{
    // The run state is set after abort is enabled and abort disabled before the state changes.
    bool const running = m_runState == 1;
    if (!running)
        return {signal, false, false, false};
    // The request is made here, where the signal came: the suite's end refuses one from then on,
    // so what the signal met and what it did are the same. One the Abort button made before
    // still counts as long as abort is enabled.
    bool const requested = ZelUserAbort::RequestUserAbort();
    bool const abortable = requested || (ZelUserAbort::UserAbortEnabled() && ZelUserAbort::UserAbortRequested());
    return {signal, true, abortable, requested};
}

void ZelApp::StopForSignal(SSignalMoment const& came)
{
    if (m_runState != 1) {
        // No run, or the run ended before the window got to the signal.
        QCoreApplication::exit(program_end::ExitCode(0));
        return;
    }
    // A run the Run button began after the signal came is stopped here, as a signal that came now
    // would stop it: the program must not end under it.
    SSignalMoment const at = came.running ? came : SignalMoment(came.signal);
    m_exitAfterRun = true;
    // Said here too: the signal thread says the signal once this handler is done, and a prompt the
    // run opens meanwhile would wait for an answer nobody gives.
    s_stopReached = true;
    if (at.requested)
        AnnounceAbort(true);
    ClosePopup(false);
    // A file picker the run asked for waits in a loop of its own, out of the prompts' reach: it
    // ends as its Cancel would, so that the run goes on to its next abort check.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible() && dialog->isModal())
            dialog->reject();
}

bool ZelApp::AbortTestSuite(bool fromMainWindow)
{
    if (m_runState != 1)
        return false;
    if (ZelUserAbort::RequestUserAbort())
        AnnounceAbort(fromMainWindow);
    else
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Abort button clicked (but user abort already in process).");
    return true;
}

void ZelApp::AnnounceAbort(bool fromMainWindow)
{
    TEST_STATUS const status = ZelUserAbort::IsUserAbortOk() ? TEST_STATUS_ERROR : TEST_STATUS_ABORT;
    CAppState::Log()->Write(status, Minimal, "TEST SUITE ABORTED BY USER.");
    m_outputter->WriteOutput(false);
    ZelPopupBase* popup = nullptr;
    {
        std::lock_guard lock(s_popupMutex);
        popup = s_currentPopup;
    }
    if (popup != nullptr) {
        if (fromMainWindow)
            popup->reject();
        else
            popup->close();
    }
    ClosePopup(false);
}
