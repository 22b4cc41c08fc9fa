#include "planreader/CallTree.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <new>
#include <optional>
#include <string>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "conformkit/startup/HostInfo.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "internal/PromptCalls.h"
#include "conformkit/log/TestSuiteLog.h"
#include "planreader/FunctionNode.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/UserAbort.h"
#include "groundwork/WriteRefusal.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/startup/Versions.h"

bool CCallTree::m_DoCancel = false;

namespace
{

// Why the lock file could not be made, in the system's words: the lock says only that it failed.
std::string LockFileFailure(QLockFile::LockError error, std::filesystem::path const& path)
{
    namespace fs = std::filesystem;
    if (error == QLockFile::PermissionError)
        return std::generic_category().message(EACCES);
    std::error_code ignored;
    fs::path const folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // The lock says nothing of a disk that is full: a file written in its folder tells.
    if (fs::is_directory(folder, ignored)) {
        const std::string refusal = FolderWriteRefusal(folder);
        return refusal.empty() ? "the system gave no reason" : refusal;
    }
    // The nearest part of the folder's path that exists tells a missing folder from a file in its way.
    for (fs::path part = folder; part.has_relative_path(); part = part.parent_path())
        if (fs::exists(part, ignored))
            return std::generic_category().message(fs::is_directory(part, ignored) ? ENOENT : ENOTDIR);
    return std::generic_category().message(ENOENT);
}

constexpr const char* kLockSetting = "runtime/LockFileName";
constexpr const char* kLockFileName = "/benchviewExecuteLock.txt";
constexpr int kQuiet = 0;

std::string& LockFilePathText()
{
    static std::string path;
    return path;
}

// Why the lock's default folder could not be made; empty when it was made or was there.
std::string& LockFolderFailure()
{
    static std::string failure;
    return failure;
}

// The path from the setting; written there with its default when empty.
QString LockFilePath()
{
    CAppSettings& settings = *CAppState::AppSettings();
    CSafeString path;
    settings.GetAppSetting(kLockSetting, path, ScopeUserApplication);
    LockFilePathText() = path.std_string();
    if (LockFilePathText().empty()) {
        const std::string location =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toUtf8().toStdString();
        if (location.empty())
            DoThrow<ZelRunTimeException>(
                TEST_STATUS_ABORT,
                "Couldn't find writable location for execution lock.  Do you have write privileges on this system?");
        LockFilePathText() = location + kLockFileName;
        settings.UpdateAppSetting(kLockSetting, LockFilePathText(), ScopeUserApplication);
        settings.SyncSettings();
    }
    const QString lockFile = QString::fromUtf8(LockFilePathText());
    // A fresh account may lack the data folder; a folder the operator chose is used unchanged.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    LockFolderFailure().clear();
    if (!location.isEmpty() && QFileInfo(lockFile).dir() == QDir(location)) {
        if (const std::optional<FolderRefusal> refusal = MakeFolder(location.toStdString()))
            LockFolderFailure() = refusal->What() + ": " + refusal->reason.message();
    }
    return lockFile;
}

CFormatInfo BannerFormat()
{
    return MakeFormat({ZelColor{0, 127, 191, 255}, kWhite, kBoldFontWeight, false, true, false});
}

CFormatInfo ReportLocationFormat()
{
    return MakeFormat({ZelColor{0, 0, 255, 255}, kWhite, kNormalFontWeight, false, true, false});
}

void LockLine(const char* text)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "%s", text);
}

struct SResultWords {
    const char* success;
    const char* failure;
};

SResultWords ResultWords(const CTestSuiteLog& log)
{
    if (log.m_HasTestFunctions && log.TestCount() > 0)
        return {"Passed", "Failed"};
    return {"Completed", "Aborted"};
}

std::string Dashes()
{
    return std::string(37, '-');
}

// The selected tests of the suite that never started.
unsigned TestsNotRun(const CNode& node)
{
    const auto* function = dynamic_cast<const CFunctionNode*>(&node);
    unsigned count =
        function != nullptr && function->IsTest() && function->Selected() && function->RunState() == RunStateNotRun
            ? 1
            : 0;
    for (const CNode* child : node.GetChildren())
        count += TestsNotRun(*child);
    return count;
}

} // namespace

CCallTree::CCallTree(TestSuiteState* state) : m_TestSuiteState(state), m_ExecuteLock(LockFilePath())
{
    if (m_TestSuiteState == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInternal error: NULL Test Suite Document object.",
                                     ENGINE_LOCATION("CCallTree"));
}

CCallTree::~CCallTree()
{
    ReleaseLock();
}

void CCallTree::ReleaseLock()
{
    if (!m_ExecuteLock.isLocked())
        return;
    m_ExecuteLock.unlock();
    program_end::Release(program_end::EHeld::Lock, LockFilePathText());
}

void CCallTree::Banner() const
{
    ZelLogger& logger = *CAppState::Log();
    const LOG_TYPE info = static_cast<LOG_TYPE>(TEST_STATUS_PASS);
    CFormatInfo format = BannerFormat();
    const CDOMDocTestSuite* document = m_TestSuiteState->Document();
    const CSafeString name = document != nullptr ? ToText(document->DocumentName()) : ToText(m_TestSuiteState->TestName());
    logger.Write(info, Quiet, format, "Calling test suite: %s.", name);
    format.m_FontWeight = kNormalFontWeight;
    format.m_FontWeightChanged = true;
    logger.Write(info, Quiet, format, "Log Level: %s", GetLogLevelName(CAppState::ZelLogVerbosityLevel()));
    logger.PrintLnOnly(kQuiet, "\n");
    format.m_FontWeight = kBoldFontWeight;
    Common_DisplayOSVersionInfo(format, ZelLogger::m_sBadFormat);
    logger.Write(info, Quiet, format, "Host Architecture: %s", ArchitectureLabel(CAppState::GetArchitectureType()));
    logger.Write(info, Quiet, format, "Qt version: %d.%d.%d", QT_VERSION_MAJOR, QT_VERSION_MINOR, QT_VERSION_PATCH);
    logger.Write(info, Quiet, format, "VIF version supported: %s", CVendorInfoFile::AppSupportedVIFVersionString());
    Common_DisplayEngineFileVersions();
    // Said when the suite was read, before this report existed: the report says it too, for whoever
    // reads only the report.
    if (document != nullptr)
        for (const std::string& warning : document->ReadWarnings())
            logger.Write(TEST_STATUS_WARNING, "%s", warning);
}

bool CCallTree::AcquireLock()
{
    LockLine("Acquiring execution lock...");
    FlushOutput(false);
    if (m_ExecuteLock.tryLock(0)) {
        program_end::Hold(program_end::EHeld::Lock, LockFilePathText());
        LockLine("Execution lock acquired.");
        FlushOutput(false);
        return true;
    }
    if (m_ExecuteLock.error() == QLockFile::LockFailedError)
        CAppState::Log()->Abort("\nAnother application is running Zel Compliance tests.\n\n  Only one application may "
                                "run a Compliance Test at a time.");
    else
        CAppState::Log()->Abort("Couldn't create the execution lock file: %s: %s.", LockFilePathText(),
                                LockFolderFailure().empty() ? LockFileFailure(m_ExecuteLock.error(), LockFilePathText())
                                                            : LockFolderFailure());
    return false;
}

TEST_STATUS CCallTree::CallTree()
{
    CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    if (suiteLog == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "INTERNAL ERROR: NULL test suite log object.");
    suiteLog->AddTestLog("Startup", false, true);
    Banner();
    CAppState::ReportNamePart("");
    m_DoCancel = false;
    CUIUpdate::GetUIUpdate()->AbortFunction(false);
    m_Executed = true;
    if (!AcquireLock()) {
        m_Executed = false;
        return TestRunCleanup(TEST_STATUS_ABORT);
    }
    suiteLog->RunProgress(CTestSuiteLog::ERunProgress::Initialising);

    ZelLogger& logger = *CAppState::Log();
    TEST_STATUS status = TEST_STATUS_PASS;
    try {
        const CDOMDocTestSuite* document = m_TestSuiteState->Document();
        const QString path = QDir::toNativeSeparators(document != nullptr ? document->FilePath() : m_TestSuiteState->Path());
        suiteLog->SetSuiteName(std::filesystem::path(path.toUtf8().toStdString()).filename().string().c_str());
        m_TestSuiteState->RunTestSuite(false);
        // The suite has ended: abort ends here, and one asked for before is still sent at this flush.
        ZelUserAbort::EnableUserAbort(false);
        FlushOutput(true);
        status = logger.TestStatus();
    } catch (const std::bad_alloc&) {
        ReleaseLock();
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        ReleaseLock();
        throw;
    } catch (const ZelUserAbort&) {
        const bool abortOk = ZelUserAbort::IsUserAbortOk();
        logger.Info(abortOk ? ZelLogger::m_sDefaultInfoFormat : ZelLogger::m_sBadFormat, "User aborted test suite.");
        Cleanup(logger.TestStatus() | (abortOk ? 0 : TEST_STATUS_ABORT), true);
        throw;
    } catch (...) {
        Cleanup(logger.TestStatus() | TEST_STATUS_ABORT, false);
        throw;
    }
    // Outside the handlers: what the clean-up throws is not the run's failure.
    return TestRunCleanup(status);
}

TEST_STATUS CCallTree::TestRunCleanup(TEST_STATUS status)
{
    return Cleanup(status, true);
}

TEST_STATUS CCallTree::Cleanup(TEST_STATUS status, bool reportNow)
{
    // An abort asked for from here on has nothing left to stop: it is refused and changes nothing
    // of the run's result. One asked for before must not break the clean-up off halfway.
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortPause();
    // The report's duration is the suite's own, without the wait at the closing prompt.
    CAppState::TestSuiteLog()->SuiteStopTime();
    ZelLogger& logger = *CAppState::Log();
    if (m_ExecuteLock.isLocked()) {
        LockLine("Releasing execution lock...");
        FlushOutput(false);
        ReleaseLock();
        LockLine("Execution lock released.");
    }
    FlushOutput(false);
    CAppState::FunctionIsExecuting(false);

    // A run whose record could not be written was stopped by the test computer: it says so, and
    // what it left undone, whatever the product did up to there.
    const std::string recordFailure = CAppState::TestSuiteLog()->RecordFailure();
    if (m_Executed && !recordFailure.empty()) {
        CAppState::TestSuiteLog()->SayRecordFailure();
        const CTestSuiteNode* root = m_TestSuiteState->TestSuiteNode();
        const unsigned notRun = root != nullptr ? TestsNotRun(*root) : 0;
        logger.Abort("The run was stopped: %u test%s of the suite did not run.", notRun, notRun == 1 ? "" : "s");
    }

    const CTestSuiteLog& suiteLog = *CAppState::TestSuiteLog();
    const SResultWords words = ResultWords(suiteLog);
    const bool passed = suiteLog.SuitePassed();
    std::string title = "Test suite ";
    std::string word;
    if (!m_Executed) {
        title += "did not execute";
    } else if (CAppState::ExecutionType() != ExecutionTypeNormal) {
        title += "Validation ";
        word = passed && !CUIUpdate::GetUIUpdate()->AbortFunction() ? words.success : words.failure;
        if (passed)
            logger.Write(TEST_STATUS_PASS, "Test Suite ran to completion");
        else
            logger.Write(TEST_STATUS_ERROR, "Test Suite did NOT run to completion");
    } else {
        word = m_DoCancel || !recordFailure.empty() ? "Aborted" : (passed ? words.success : words.failure);
    }
    // An operator's abort names the result whatever the verdict up to it.
    if (m_Executed && ZelUserAbort::UserAbortSent() && recordFailure.empty())
        word = "Aborted by user";
    title += word;
    if (m_Executed) {
        CAppState::AppendReportNamePart(" - ");
        CAppState::AppendReportNamePart(word);
        if (CAppState::TestSuiteMode() == TestSuiteModeDebug)
            CAppState::AppendReportNamePart(" - DEBUG");
    }
    FlushOutput(true);
    title += "!";
    const bool reported = !reportNow || !m_WriteReport || m_WriteReport();
    PromptShowInfo(kNoTimeout, CSafeString(title), CSafeString(), passed ? EUIEmphasis::None : EUIEmphasis::Critical);
    // The prompt goes when it is answered; the verdict stays in the log.
    logger.PrintLnOnly(kQuiet, "%s", title.c_str());
    // A run that did not execute leaves no report to point to; a report that could not be written
    // has said why, and the location would claim it was saved: the last word is that it was not.
    if (!m_Executed || !reported) {
        if (m_Executed)
            logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_ABORT) | LOG_TYPE_PRINT_ONLY, Minimal, ZelLogger::m_sBadFormat,
                         "The report of this run was not written; its test logs are kept in: %s",
                         suiteLog.GetTempDirectory());
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
        return status;
    }
    const std::string location = Dashes() + "\nThe log file for this test run has been saved to your test system:\n" +
                                 " - Directory: \"" + suiteLog.GetLogOutputDirectory().std_string() + "\"\n" +
                                 " - File Name: \"" + suiteLog.GetLogFileName() + ".html\"\n" + Dashes();
    logger.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS) | LOG_TYPE_PRINT_ONLY, Normal, ReportLocationFormat(), "%s",
                 location.c_str());
    CUIUpdate::GetUIUpdate()->AbortFunction(false);
    return status;
}
