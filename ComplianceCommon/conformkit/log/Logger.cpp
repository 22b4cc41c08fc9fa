#include "conformkit/log/Logger.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "conformkit/state/AppState.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/log/TextHelpers.h"
#include "groundwork/TimeString.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"

namespace {

constexpr TEST_STATUS kInvalidBits = 0x17FFFFFF;
constexpr TEST_STATUS kNeverInStatus = ~TEST_STATUS_ERROR;
constexpr char const* kClockFormat = "%b %d, %Y - %H:%M:%S";

bool IsPassed(TEST_STATUS status) { return status < TEST_STATUS_ABORT; }

// Decimal int with leading blanks and a sign; trailing text ignored; nothing for no number.
std::optional<int> ParsePrintLevel(char const* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

const CFormatInfo ZelLogger::m_sDefaultInfoFormat = MakeFormat({{0, 0, 0, 255}, kWhite, 400, false, false, false});
const CFormatInfo ZelLogger::m_sBaseUngoodFormat = MakeFormat({{255, 0, 0, 255}, kWhite, 400, false, true, false});
const CFormatInfo ZelLogger::m_sBadFormat = MakeFormat({{255, 0, 0, 255}, kWhite, 700, false, true, false});
const CFormatInfo ZelLogger::m_sSurpriseFormat = MakeFormat({{255, 0, 0, 255}, {255, 255, 0, 255}, 700, false, true, true});
const CFormatInfo ZelLogger::m_sUnloggedFormat = MakeFormat({{191, 0, 191, 255}, kWhite, 400, false, true, false});
const CFormatInfo ZelLogger::m_sTestBannerFormat = MakeFormat({{0, 127, 191, 255}, kWhite, 700, true, true, false});

std::atomic<int> ZelLogger::m_sPrintOnlyLevel{-1};
thread_local int ZelLogger::StackDepth::m_sStackDepthVal = 0;

ZelLogger::ZelLogger()
{
    if (auto level = ParsePrintLevel(std::getenv("ZEL_VERBOSITY_LEVEL")))
        m_sPrintOnlyLevel = *level;
    InitTestSuite();
}

ZelLogger::~ZelLogger() = default;

TEST_STATUS ZelLogger::Clear() { return TEST_STATUS_PASS; }

void ZelLogger::InitTestSuite()
{
    m_TestStatus = TEST_STATUS_PASS;
    m_InFunction = false;
    m_LoggingEnabled = true;
}

bool ZelLogger::SameLook(CFormatInfo const& a, CFormatInfo const& b)
{
    auto sameColor = [](ZelColor const& x, ZelColor const& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha;
    };
    return sameColor(a.m_Color, b.m_Color) && sameColor(a.m_BackColor, b.m_BackColor) &&
           a.m_FontWeight == b.m_FontWeight && a.m_Italic == b.m_Italic && a.m_Underline == b.m_Underline;
}

char const* ZelLogger::BufferText(CSimpleBuffer& buffer) { return buffer.Data(); }

void ZelLogger::IncrStackDepth() const { ++StackDepth::m_sStackDepthVal; }
void ZelLogger::ResetStackDepth() const { StackDepth::m_sStackDepthVal = 0; }

ELogLevel ZelLogger::GetDefaultLogVerbosity(TEST_STATUS status)
{
    switch (status) {
    case TEST_STATUS_ERROR:
    case TEST_STATUS_ABORT:
    case TEST_STATUS_FAIL:
        return Minimal;
    case TEST_STATUS_WARNING:
        return Low;
    default:
        return Normal;
    }
}

CFormatInfo const* ZelLogger::GetDefaultFormat(TEST_STATUS status)
{
    ZelLogger* logger = (status & kInvalidBits) != 0 && CAppState::AppStateSet() && CAppState::LogEnabled()
                            ? CAppState::Log()
                            : nullptr;
    return GetDefaultFormat(status, logger);
}

CFormatInfo const* ZelLogger::GetDefaultFormat(TEST_STATUS status, ZelLogger* logger)
{
    if (status == TEST_STATUS_PASS)
        return &m_sDefaultInfoFormat;
    if ((status & kInvalidBits) != 0) {
        if (logger != nullptr) {
            CFormattedString text("Unexpected TEST_STATUS 0x%08X.  Returning TEST_STATUS_UNKNOWN default format.", status);
            logger->SimulateLog(TEST_STATUS_PASS, Diagnostic, text.Text());
        }
        return &m_sBadFormat;
    }
    if ((status & (TEST_STATUS_FAIL | TEST_STATUS_ABORT | TEST_STATUS_ERROR)) != 0)
        return &m_sBadFormat;
    return &m_sBaseUngoodFormat;
}

TEST_STATUS ZelLogger::ConvertStatusForLog(ZelLogger* logger, TEST_STATUS status)
{
    auto diagnose = [logger](char const* format, TEST_STATUS value) {
        if (logger == nullptr || CAppState::ZelLogVerbosityLevel() == Internal)
            return;
        CFormattedString text(format, value);
        logger->SimulateLog(TEST_STATUS_WARNING, Diagnostic, text.Text());
    };
    if (status == TEST_STATUS_PASS)
        return TEST_STATUS_PASS;
    if ((status & kInvalidBits) != 0) {
        diagnose("TEST_STATUS is not valid: (status = 0x%08X).", status);
        return TEST_STATUS_ABORT;
    }
    if ((status & TEST_STATUS_ABORT) != 0)
        return TEST_STATUS_ABORT;
    if ((status & TEST_STATUS_FAIL) != 0) {
        CTestLog* log = CAppState::AppStateSet() ? CAppState::CurrentTestLog() : nullptr;
        if (log == nullptr || !log->IsActualTest())
            diagnose("This is not a pass/fail test.  TEST_STATUS should only be set to TEST_STATUS_FAIL when it fails "
                     "to pass a true pass/fail test: (status = 0x%08X).",
                     status);
        // A failure line says a requirement failed, wherever it is written: counted as an abort it
        // would say the function could not do its work.
        return TEST_STATUS_FAIL;
    }
    return status & TEST_STATUS_WARNING;
}

void ZelLogger::IncrementTestLog(LOG_TYPE type) const
{
    if (!m_LoggingEnabled || (type & (LOG_TYPE_PRINT_ONLY | LOG_TYPE_NOT_COUNTED)) != 0)
        return;
    if (CTestLog* log = CAppState::CurrentTestLog())
        log->IncrementResults(LogTypeStatus(type));
}

void ZelLogger::DoWrite(LOG_TYPE type, ELogLevel level, CFormatInfo const* format, char const* text)
{
    IncrStackDepth();
    ResetStackDepth();
    if (!CAppState::AppStateSet())
        return;
    if ((type & (LOG_TYPE_PRINT_ONLY | LOG_TYPE_NOT_COUNTED)) == 0)
        AddToStatus(LogTypeStatus(type) & kNeverInStatus);
    if (!CAppState::IsLogVerbosityLevel(level))
        return;
    IncrementTestLog((type & ~0xFFFFFFFFull) | ConvertStatusForLog(this, LogTypeStatus(type)));
    if (m_InFunction && m_LogOnlyFailures) {
        if (text != nullptr)
            m_FailureOutput += text;
        return;
    }
    if (level == Diagnostic && format == nullptr)
        format = &m_sSurpriseFormat;
    InternalWrite(type, text != nullptr ? sv(text) : sv(), format);
}

void ZelLogger::DoWritePrintOnly(int level, char const* text)
{
    if (level != 0 && (m_sPrintOnlyLevel < level || m_sPrintOnlyLevel < 1))
        return;
    IncrStackDepth();
    DoWrite(LOG_TYPE_PRINT_ONLY | LOG_TYPE_NO_NEWLINE, Normal, &m_sUnloggedFormat, text);
}

void ZelLogger::DoWritePrintLnOnly(int level, char const* text)
{
    if (level != 0 && (m_sPrintOnlyLevel < level || m_sPrintOnlyLevel < 1))
        return;
    IncrStackDepth();
    DoWrite(LOG_TYPE_PRINT_ONLY, Normal, &m_sUnloggedFormat, text);
}

void ZelLogger::SimulateLog(TEST_STATUS status, ELogLevel level, sv const& text)
{
    if (level > CAppState::ZelLogVerbosityLevel())
        return;
    CFormatInfo format = level == Diagnostic ? m_sSurpriseFormat : *GetDefaultFormat(status, nullptr);
    IncrementTestLog(status);
    InternalWrite(status, text, &format);
}

std::string ZelLogger::PrepStatementForOutput(LOG_TYPE type, sv const& text)
{
    std::string line = text.size() != 0 ? std::string(text.data(), text.size()) : std::string();
    if ((type & LOG_TYPE_NO_NEWLINE) == 0 && (line.empty() || line.back() != '\n'))
        line += '\n';
    return line;
}

void ZelLogger::OutputDivider()
{
    InternalWrite(LOG_TYPE_PRINT_ONLY, sv("\n==============="), &m_sTestBannerFormat);
    FlushOutput(true);
}

void ZelLogger::BeginFunction()
{
    if (CTestLog* log = CAppState::CurrentTestLog())
        log->m_FunctionStarted = true;
    m_TestStatus = TEST_STATUS_PASS;
    m_InFunction = true;
    OutputDivider();
}

TEST_STATUS ZelLogger::StartTest(sv name)
{
    m_TestName = name.size() != 0 ? std::string(name.data(), name.size()) : std::string();
    CFormattedString line("Now Starting Test: %s", m_TestName);
    if (m_LogOnlyFailures)
        m_FailureOutput = line.Text();
    else
        InternalWrite(LOG_TYPE_PRINT_ONLY, sv(line.Text()), &m_sTestBannerFormat);
    m_TestStartTime = std::chrono::system_clock::now();
    CFormattedString start("Start time : %s", MakeTimeString(kClockFormat, m_TestStartTime));
    InternalWrite(LOG_TYPE_NOT_COUNTED, sv(start.Text()), &m_sTestBannerFormat);
    if (CTestLog* log = CAppState::CurrentTestLog())
        log->TestName(m_TestName.c_str());
    FlushOutput(true);
    return m_TestStatus;
}

bool ZelLogger::StopTest(TEST_STATUS status)
{
    CTestLog* log = CAppState::CurrentTestLog();
    if (m_InFunction && log != nullptr && log->m_FunctionStarted && !log->m_StopLogged) {
        AddToStatus(status);
        UpdateTestStatus();
        m_TestStopTime = std::chrono::system_clock::now();
        log->StopTime(m_TestStopTime);
        bool passed = IsPassed(m_TestStatus);
        CFormatInfo stopFormat = MakeFormat({passed ? ZelColor{0, 127, 0, 255} : ZelColor{191, 0, 0, 255}, kWhite, 700,
                                             false, true, false, true, true});
        CFormattedString stop("\nStop time : %s", MakeTimeString(kClockFormat, m_TestStopTime));
        InternalWrite(LOG_TYPE_NOT_COUNTED, sv(stop.Text()), &stopFormat);
        CFormattedString duration("Duration:  %s", MakeUserFriendlyDurationString(log->GetTestDuration()));
        InternalWrite(LOG_TYPE_NOT_COUNTED, sv(duration.Text()), &stopFormat);
        CFormattedString stopText("Stopping Test %s:\n     Number of: Fails (%u); Aborts (%u); Warnings (%u)\n\n",
                                  m_TestName, log->FailureCount(), log->AbortCount(), log->WarningCount());
        if (m_LogOnlyFailures) {
            m_FailureOutput += stopText.Text();
            if (log->FailureCount() != 0 || log->AbortCount() != 0)
                InternalWrite(LOG_TYPE_NOT_COUNTED, sv(m_FailureOutput), &stopFormat);
        } else {
            InternalWrite(LOG_TYPE_NOT_COUNTED, sv(stopText.Text()), &stopFormat);
        }
        // Only a counted test has a verdict: the meta tags name the tests the counts name.
        CTestSuiteLog* suite = CAppState::TestSuiteLog();
        if (suite != nullptr && log->IsActualTest())
            suite->AddMeta(passed ? "Test-Pass" : "Test-Fail", m_TestName + " [" + stopText.Text() + "]");
    }
    FlushOutput(true);
    Clear();
    if (log != nullptr)
        log->m_StopLogged = true;
    return IsPassed(m_TestStatus);
}

TEST_STATUS ZelLogger::UpdateTestStatus()
{
    CTestLog* log = CAppState::CurrentTestLog();
    if (log == nullptr)
        return TEST_STATUS_PASS;
    bool actual = log->IsActualTest();
    if ((m_TestStatus & TEST_STATUS_ABORT) != 0 && log->AbortCount() == 0)
        Write(TEST_STATUS_ABORT, Quiet, "Test aborted.");
    if (log->AbortCount() != 0)
        AddToStatus(TEST_STATUS_ABORT);
    if (log->FailureCount() != 0)
        AddToStatus(TEST_STATUS_FAIL);
    if (!actual)
        return m_TestStatus;
    if (log->AbortCount() != 0)
        Write(TEST_STATUS_FAIL, Quiet, "Test did not execute all required steps.");
    if (IsPassed(m_TestStatus) || log->FailureCount() != 0)
        return m_TestStatus;
    Write(TEST_STATUS_FAIL, Quiet, "Test failed.");
    return m_TestStatus;
}

bool ZelLogger::EndFunction()
{
    CTestLog* log = CAppState::CurrentTestLog();
    if (log == nullptr) {
        m_InFunction = false;
        return IsPassed(m_TestStatus);
    }
    if (!log->m_FunctionReturned && !ZelUserAbort::UserAbortSent() && !ZelUserAbort::IsUserAbortOk())
        AddToStatus(TEST_STATUS_ABORT);
    if (log->IsActualTest()) {
        if (!log->m_StopLogged)
            StopTest(m_TestStatus);
    } else {
        log->StopTime(std::chrono::system_clock::now());
        UpdateTestStatus();
    }
    log->TestStatus(m_TestStatus);
    m_InFunction = false;
    return IsPassed(m_TestStatus);
}

TEST_STATUS ZelLogger::TranslateTestStatus(RETURN_CODE code)
{
    if ((code & 0x80000000u) != 0)
        AddToStatus(TEST_STATUS_FAIL);
    if ((code & 0x10000000u) != 0)
        AddToStatus(TEST_STATUS_ABORT);
    if ((code & 0x40000000u) != 0)
        AddToStatus(TEST_STATUS_WARNING);
    return m_TestStatus;
}

bool ZelLogger::TestFailed() const
{
    CTestLog* log = CAppState::CurrentTestLog();
    return log != nullptr && log->FailureCount() != 0;
}

bool ZelLogger::TestAborted() const
{
    CTestLog* log = CAppState::CurrentTestLog();
    return log != nullptr && log->AbortCount() != 0;
}
