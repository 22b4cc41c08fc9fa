#include "TestLog.h"

#include <array>
#include <cerrno>
#include <ios>
#include <string>
#include <string_view>
#include <utility>

#include "Clock.h"
#include "HtmlText.h"

#include <fcntl.h>
#include <unistd.h>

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

// Entries collect up to this size before they are written even without a flush.
constexpr std::size_t kPendingLimit = 64 * 1024;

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

// The value of the file's error indicator: set once an operation on the open file failed.
std::string CTestLog::ErrorText(char const* what) const
{
    return std::string(what) + (m_File >= 0 ? "1" : "0") + ")";
}

// Puts the pending entries on disk; false when the file refused them.
bool CTestLog::WritePending()
{
    std::size_t done = 0;
    while (done < m_Pending.size()) {
        ssize_t count = ::write(m_File, m_Pending.data() + done, m_Pending.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            m_Pending.clear();
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    m_Pending.clear();
    return true;
}

// Writes what is pending, closes the file and forgets the handle; false on any failure.
bool CTestLog::CloseFile()
{
    bool written = WritePending();
    int file = std::exchange(m_File, -1);
    bool closed = ::close(file) == 0;
    m_Pending.shrink_to_fit();
    return written && closed;
}

bool CTestLog::IsOpen() const
{
    std::lock_guard lock(sTheTestLogLock);
    return m_File >= 0;
}

void CTestLog::Open()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File >= 0 && !CloseFile())
        Fail("Internal error: unable to close temp file");
    m_File = ::open(m_TestFileName.get(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_File < 0)
        Fail(std::string("Internal Error: Couldn't open temp file ") + m_TestFileName.get() + " for writing");
}

void CTestLog::Close()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File < 0)
        return;
    if (!CloseFile())
        Fail("Internal error: unable to close temp file");
}

void CTestLog::Flush()
{
    std::lock_guard lock(sTheTestLogLock);
    if (m_File >= 0 && !WritePending())
        Fail(ErrorText("Internal Error: Couldn't flush temp file. (error code: "));
}

void CTestLog::GenerateTempHeader()
{
    if (m_WriteFailed)
        return;
    if (m_File < 0)
        Fail(ErrorText("Internal Error: Couldn't write header to temp file. (error code: "));
    m_Pending.append(kBlockHeaderStart);
    AppendEscapedHtml(m_Pending, m_TestName.get(), true);
    m_Pending += "<HR></DIV>\n";
    if (!WritePending())
        Fail(ErrorText("Internal Error: Couldn't flush header to temp file. (error code: "));
    // The header has just reached the disk: the log's first entries wait for the next flush.
    m_LastFlush = Clock::now();
}

void CTestLog::Write(TEST_STATUS status, char const* text, char const* style)
{
    if (m_WriteFailed)
        return;
    std::lock_guard lock(sTheTestLogLock);
    if (m_File < 0)
        Fail(std::string("Internal Error: cannot write to temp file ") + m_TestFileName.get() + ".");

    std::string& line = m_Pending;
    line += "<DIV";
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
    ++m_EntryCount;
    // A write per entry would cost a system call per logged line; entries that carry a verdict
    // and the first entry after a quiet spell reach the disk at once, the rest with the next one
    // or when the log closes.
    Clock::time_point now = Clock::now();
    if (status == TEST_STATUS_PASS && now - m_LastFlush < kFlushInterval && m_Pending.size() < kPendingLimit)
        return;
    m_LastFlush = now;
    if (!WritePending())
        Fail(ErrorText("Internal Error: Couldn't flush temp file. (error code: "));
}

std::ofstream& CTestLog::OutputTestHeader(std::ofstream& report, char const* nextFailureAnchor) const
{
    std::string header;
    AppendTestHeader(header, nextFailureAnchor);
    report << header;
    return report;
}

void CTestLog::AppendTestHeader(std::string& header, char const* nextFailureAnchor) const
{
    header += "<DIV id='test-header'>";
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
    header += "</DIV>\n";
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
