#include "conformkit/log/RunReport.h"

#include <exception>

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/UserAbort.h"

CRunReport::CRunReport(bool nameTheFile) : m_NameTheFile(nameTheFile)
{
    program_end::RunBegins();
}

bool CRunReport::Write()
{
    if (!m_Done) {
        m_Done = true;
        // A write broken off by an exception wrote no report.
        m_Failed = true;
        m_Failed = !WriteOnce();
        if (!m_ReportFile)
            program_end::RunEnded(false);
    }
    return !m_Failed;
}

bool CRunReport::Failed() const
{
    CTestSuiteLog const* suite = CAppState::AppStateSet() ? CAppState::TestSuiteLog() : nullptr;
    return m_Failed || (suite != nullptr && (!suite->RecordFailure().empty() || suite->DiskStalled()));
}

bool CRunReport::WriteAtSuiteEnd()
{
    ZelUserAbort::EnableUserAbort(false);
    return Write();
}

bool CRunReport::WriteOnce()
{
    ZelLogger& log = *CAppState::Log();
    CTestSuiteLog* suite = CAppState::TestSuiteLog();
    if (suite == nullptr) {
        log.Write(TEST_STATUS_ABORT, Minimal, "Test suite was not initialized.  No output generated.");
        return true;
    }
    log.DumpSummaryCounts();
    if (!suite->SuiteStopped())
        suite->SuiteStopTime();
    // A run the execution lock refused ran nothing: there is nothing to report.
    if (suite->RunProgress() == CTestSuiteLog::ERunProgress::NotStarted) {
        suite->RemoveRunFolder();
        return true;
    }
    try {
        suite->CreateReportFile();
    } catch (std::exception const& failure) {
        log.Write(TEST_STATUS_ABORT, Minimal, "Couldn't create log file:  %s.", failure.what());
        log.Write(TEST_STATUS_ABORT, Minimal, "The test logs of this run are kept in: %s", suite->GetTempDirectory());
        FlushOutput(true);
        return false;
    }
    // From here the report stays as written, whatever its run's files on the disk do next.
    m_ReportFile = true;
    program_end::RunEnded(true);
    if (m_NameTheFile)
        log.Write(TEST_STATUS_PASS, "Report saved to: %s", suite->GetAbsoluteFileName());
    suite->AttemptDeleteTempFiles();
    if (!suite->FixAllFilePermissions())
        log.Write(TEST_STATUS_WARNING, Low, "File permissions not fixed. User might not be able to view logs.");
    return true;
}
