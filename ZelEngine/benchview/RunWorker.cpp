// The body of one run on a pool thread: device check, report object, the suite itself, every
// failure turned into one text, the summary and the HTML report.
#include <QString>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "conformkit/state/AppSettings.h"
#include "planreader/CallTree.h"
#include "conformkit/state/DUTInfo.h"
#include "benchview/FatalContext.h"
#include "groundwork/FormatInfo.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/RunReport.h"
#include "groundwork/QtText.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "planreader/TestSuiteState.h"
#include "groundwork/TimeString.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInput.h"
#include "benchview/ZelApp.h"
#include "groundwork/ZelException.h"

namespace {

constexpr char const* kTimeFormat = "%b %d, %Y - %H:%M:%S";

QString XercesText(XMLCh const* message)
{
    char* text = xercesc::XMLString::transcode(message);
    QString const result = QString::fromUtf8(text != nullptr ? text : "");
    xercesc::XMLString::release(&text);
    return result;
}

void NoteAllocationFailure(ZelLogger& log, char const* typeName)
{
    RecordAllocationFailure(typeName);
    log.EnableLogging(false);
    if (CTestLog* test = CAppState::CurrentTestLog())
        test->Close();
}

QString Formatted(char const* format, QString const& text)
{
    return QString::fromUtf8(CFormattedString(format, ToSafeString(text)).Text());
}

// The folder text the report object gets: the setting, or the application's name.
CSafeString ReportFolderText(CAppSettings& settings)
{
    CSafeString folder;
    if (!settings.GetAppSetting("LogOutputFolder", folder, ScopeUserApplication))
        folder = settings.AppName();
    return folder;
}

} // namespace

bool RunCallTreeWorker(ZelApp* window)
{
    ZelLogger& log = *CAppState::Log();
    CUserInput& prompts = *CAppState::UserInput();
    CAppSettings& settings = *CAppState::AppSettings();

    if (!CAppState::DutInfoGood()) {
        FlushOutput(true);
        prompts.ShowInfo(EUIMode::Modal, 0xFFFFFFFFu,
                         "No Device Under Test:  Please click on the Device Info button and add the Test ID Number, "
                         "the test date and the test room.",
                         true, "", EUIEmphasis::Critical, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        return false;
    }

    CFormatInfo bold;
    bold.m_FontWeight = kBoldFontWeight;
    log.Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed, bold, "Test Suite Start time : %s",
              MakeCurrentTimeString(kTimeFormat));
    QString failure = QStringLiteral("Unexpected failure!");
    log.EnableLogging(true);

    bool result = false;
    bool completed = false;
    CRunReport runReport(false);
    try {
        std::unique_ptr<CTestSuiteLog> previous(CAppState::TestSuiteLog());
        CAppState::TestSuiteLog(nullptr);
        previous.reset();
        CSafeString const folder = ReportFolderText(settings);
        TestSuiteState* suite = window->m_currentTestSuite;
        bool const counted = suite->HasTestFunction() && CAppState::ExecutionType() == ExecutionTypeNormal;
        auto report = std::make_unique<CTestSuiteLog>(ToSafeString(suite->TestName()), folder, "", counted);
        CAppState::TestSuiteLog(report.release());
        log.InitTestSuite();
        CAppState::TestSuiteLog()->SuiteStartTime();
        if (CAppState::InCertificationMode()) {
            CTestSuiteLog* head = CAppState::TestSuiteLog();
            CDUTInfo const& info = *CAppState::DUTInfo();
            head->DUTInfoExists(true);
            head->DUTInfoTID(info.m_TID);
            head->DUTInfoRoomNumber(info.m_RoomNumber);
            head->DUTInfoTestBed(info.m_TestBed);
            head->DUTInfoComments(info.m_Comments);
        }
        log.Write(TEST_STATUS_PASS, Diagnostic, "Running Call Tree");
        FlushOutput(false);
        prompts.ClearUserInputState();
        // The summary and the report are written when the suite ends, before its verdict shows;
        // from then on nothing is left to abort.
        window->m_callTree->WhenSuiteEnds([&runReport] { return runReport.WriteAtSuiteEnd(); });
        TEST_STATUS const status = window->m_callTree->CallTree();
        result = IsTestStatusPassed(status);
        FlushOutput(false);
        completed = true;
    } catch (std::bad_alloc const&) {
        NoteAllocationFailure(log, "std::bad_alloc");
    } catch (xercesc::OutOfMemoryException const&) {
        NoteAllocationFailure(log, "xercesc_3_3::OutOfMemoryException");
    } catch (ZelUserAbort const&) {
        failure = QStringLiteral("User Abort received.");
    } catch (xercesc::XMLValid::Codes code) {
        failure = QStringLiteral("XML Validation Code (%1)").arg(static_cast<int>(code));
    } catch (xercesc::XMLErrs::Codes code) {
        failure = QStringLiteral("XML Error Code (%1)").arg(static_cast<int>(code));
    } catch (xercesc::SAXException const& error) {
        failure = Formatted("xerces SAX Error: %s", XercesText(error.getMessage()));
    } catch (xercesc::DOMException const& error) {
        failure = Formatted("xerces DOM Error: %s", XercesText(error.getMessage()));
    } catch (std::exception const& error) {
        failure = FormatUnexpectedFailure(error);
    } catch (TEST_STATUS status) {
        failure = QStringLiteral("TestSuiteException: 0x%1").arg(status, 8, 16, QLatin1Char('0')).toUpper();
    } catch (...) {
        failure = FormatUnexpectedFailure("<Unknown error>");
    }

    TEST_STATUS completionStatus = TEST_STATUS_PASS;
    ELogLevel completionLevel = Diagnostic;
    if (!completed) {
        result = false;
        bool const abortOk = ZelUserAbort::IsUserAbortOk();
        UserAbortResetRefresh(true);
        ZelUserAbort::EnableUserAbort(false);
        if (!abortOk) {
            log.Write(TEST_STATUS_ABORT, Minimal, "Unexpected failure:\n  Message: %s", ToSafeString(failure));
            completionStatus = TEST_STATUS_ABORT;
            completionLevel = Minimal;
        } else {
            completionLevel = Normal;
        }
    }
    log.Write(completionStatus, completionLevel, "Test Suite %s.", completed ? "completed" : "did NOT complete");
    // A run that broke off before its suite ended is reported here, after its failure.
    runReport.Write();

    FlushOutput(false);
    log.EnableLogging(false);
    log.Write(TEST_STATUS_PASS, Diagnostic, "Test Suite Stop time : %s", MakeCurrentTimeString(kTimeFormat));
    return result;
}
