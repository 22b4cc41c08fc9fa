#include "TestLog.h"

#include <array>
#include <ios>
#include <string>
#include <string_view>
#include <utility>

#include "Clock.h"
#include "HtmlText.h"

std::mutex CTestLog::sTheTestLogLock;

namespace {

struct SStatusLook {
    TEST_STATUS status;
    std::string_view cssClass;
    std::string_view label;
};

// Exact status words; any other word gets no class and the label "???".
constexpr std::array<SStatusLook, 5> kStatusLooks{{
    {TEST_STATUS_PASS, "", "INFO"},
    {TEST_STATUS_ERROR, "class='err_log'", "INFO"},
    {TEST_STATUS_ABORT, "class='err_log'", "ABORT"},
    {TEST_STATUS_FAIL, "class='err_log'", "FAIL"},
    {TEST_STATUS_WARNING, "class='warn_log'", "WARNING"},
}};

SStatusLook LookOf(TEST_STATUS status)
{
    for (auto const& look : kStatusLooks)
        if (look.status == status)
            return look;
    return {status, "", "???"};
}

constexpr std::string_view kBlockHeaderStart =
    "<META charset=\"UTF-8\" /><STYLE type='text/css'>.err_log, .warn_log { color: Red; } .err_log { font-weight: bold; } "
    ".label, .content { font-family: monospace; white-space: pre-line; }</STYLE>"
    "<DIV style='font-weight: bold; display: inline; background-color: #DDDDDD'>";

constexpr auto kFlushInterval = std::chrono::milliseconds(50);

std::string ErrorText(char const* what, std::FILE* file)
{
    return std::string(what) + std::to_string(file != nullptr ? std::ferror(file) : 0) + ")";
}

} // namespace

CTestLog::CTestLog(char const* testName, char const* testFileName, int anchorIndex, bool omitIfEmpty)
    : m_TestName(testName), m_TestFileName(testFileName),
      m_Anchor(("anchor_" + std::to_string(anchorIndex)).c_str()), m_OmitIfEmpty(omitIfEmpty)
{
}

// A copy never shares the open block file: two owners of one handle would close it twice.
CTestLog::CTestLog(CTestLog const& other) { CopyFrom(other); }

CTestLog& CTestLog::operator=(CTestLog const& other)
{
    if (this != &other) {
        bool returned = m_FunctionReturned;
        CopyFrom(other);
        m_FunctionReturned = returned;
    }
    return *this;
}

void CTestLog::CopyFrom(CTestLog const& other)
{
    m_TestName = other.m_TestName;
    m_TestFileName = other.m_TestFileName;
    m_Anchor = other.m_Anchor;
    m_AbortCount = other.m_AbortCount.load();
    m_FailureCount = other.m_FailureCount.load();
    m_WarningCount = other.m_WarningCount.load();
    m_EntryCount = other.m_EntryCount.load();
    m_StartTime = other.m_StartTime;
    m_StopTime = other.m_StopTime;
    m_LastFlush = other.m_LastFlush;
    m_IsActualTest = other.m_IsActualTest;
    m_TestStatus = other.m_TestStatus.load();
    m_WriteFailed = other.m_WriteFailed.load();
    m_LinkToNextFailure = other.m_LinkToNextFailure;
    m_FunctionStarted = other.m_FunctionStarted.load();
    m_StopLogged = other.m_StopLogged.load();
    m_FunctionReturned = false;
    m_OmitIfEmpty = other.m_OmitIfEmpty;
}

CTestLog::~CTestLog()
{
    try {
        Close();
    } catch (...) {
        // A destructor never lets a close failure escape.
    }
}

void CTestLog::Fail(std::string const& message)
{
    m_WriteFailed = true;
    throw std::ios_base::failure(message);
}

bool CTestLog::IsOpen() const
{
    std::lock_guard lock(sTheTestLogLock);
    return m_File != nullptr;
}

void CTestLog::Open()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File != nullptr) {
        std::FILE* file = std::exchange(m_File, nullptr);
        if (std::fclose(file) != 0)
            Fail("Internal error: unable to close temp file");
    }
    m_File = std::fopen(m_TestFileName.get(), "a");
    if (m_File == nullptr)
        Fail(std::string("Internal Error: Couldn't open temp file ") + m_TestFileName.get() + " for writing");
}

void CTestLog::Close()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File == nullptr)
        return;
    std::FILE* file = std::exchange(m_File, nullptr);
    if (std::fclose(file) != 0)
        Fail("Internal error: unable to close temp file");
}

void CTestLog::Flush()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File != nullptr && std::fflush(m_File) != 0)
        Fail(ErrorText("Internal Error: Couldn't flush temp file. (error code: ", m_File));
}

void CTestLog::GenerateTempHeader()
{
    if (m_WriteFailed)
        return;
    std::string line(kBlockHeaderStart);
    AppendEscapedHtml(line, m_TestName.get(), true);
    line += "<HR></DIV>\n";
    if (m_File == nullptr || std::fputs(line.c_str(), m_File) == EOF)
        Fail(ErrorText("Internal Error: Couldn't write header to temp file. (error code: ", m_File));
    if (std::fflush(m_File) != 0)
        Fail(ErrorText("Internal Error: Couldn't flush header to temp file. (error code: ", m_File));
}

void CTestLog::Write(TEST_STATUS status, char const* text, char const* style)
{
    if (m_WriteFailed)
        return;
    std::lock_guard lock(sTheTestLogLock);
    if (m_File == nullptr)
        Fail(std::string("Internal Error: cannot write to temp file ") + m_TestFileName.get() + ".");

    thread_local std::string line;
    line.assign("<DIV");
    SStatusLook look = LookOf(status);
    if (status != TEST_STATUS_PASS) {
        line += ' ';
        line += look.cssClass;
    }
    if (style != nullptr) {
        line += " style='";
        line += style;
        line += '\'';
    }
    line += "><DIV class='label'>";
    line += look.label;
    line += "</DIV><DIV class='content'>";
    AppendEscapedHtml(line, text != nullptr ? std::string_view(text) : std::string_view());
    line += "</DIV></DIV>\n";

    if (std::fwrite(line.data(), 1, line.size(), m_File) != line.size())
        Fail(ErrorText("Internal Error: Couldn't write string to temp file. (error code: ", m_File));
    ++m_EntryCount;
    // A flush per entry would cost a system call per logged line; entries that carry a verdict
    // and the first entry after a quiet spell reach the disk at once, the rest with the next one.
    Clock::time_point now = Clock::now();
    if (status == TEST_STATUS_PASS && now - m_LastFlush < kFlushInterval)
        return;
    m_LastFlush = now;
    if (std::fflush(m_File) != 0)
        Fail(ErrorText("Internal Error: Couldn't flush temp file. (error code: ", m_File));
}

std::ofstream& CTestLog::OutputTestHeader(std::ofstream& report, char const* nextFailureAnchor) const
{
    std::string header("<DIV id='test-header'>");
    if (m_IsActualTest) {
        bool link = m_LinkToNextFailure && nextFailureAnchor != nullptr;
        header += "<A  name='";
        header += m_Anchor.get();
        header += "'>";
        if (link) {
            // Anchors may not nest in valid HTML: close the target before the link opens.
            header += "</A><A href='#";
            header += nextFailureAnchor;
            header += "'>";
        }
        AppendEscapedHtml(header, m_TestName.get(), true);
        header += "</A>";
        TEST_STATUS status = m_TestStatus;
        header += status >= TEST_STATUS_ABORT ? "<DIV class='test-fail'>" : "<DIV class='test-pass'>";
        header += status < TEST_STATUS_ABORT ? "Passed"
                  : (status & TEST_STATUS_ABORT) != 0 ? "Failed (Aborted)"
                                                      : "Failed";
        header += "</DIV>";
    } else {
        AppendEscapedHtml(header, m_TestName.get(), true);
    }
    header += "</DIV>";
    report << header << '\n';
    return report;
}

void CTestLog::IncrementResults(TEST_STATUS status)
{
    if ((status & TEST_STATUS_ABORT) != 0)
        ++m_AbortCount;
    if ((status & TEST_STATUS_FAIL) != 0)
        ++m_FailureCount;
    if ((status & TEST_STATUS_WARNING) != 0)
        ++m_WarningCount;
}

bool CTestLog::FunctionPassed() const
{
    return m_FunctionReturned && m_FailureCount + m_AbortCount == 0;
}

bool CTestLog::FunctionFailed() const
{
    return m_FunctionReturned && m_FailureCount + m_AbortCount != 0;
}

std::int64_t CTestLog::GetTestDuration() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_StopTime - m_StartTime).count() / 1000000000;
}
