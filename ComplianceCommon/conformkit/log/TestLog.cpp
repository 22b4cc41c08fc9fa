#include "conformkit/log/TestLog.h"

#include <array>
#include <cerrno>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "conformkit/log/BlockFileWriter.h"
#include "conformkit/log/TextOutputter.h"
#include "groundwork/Clock.h"
#include "log/internal/HtmlText.h"
#include "log/internal/KeptText.h"

#include <fcntl.h>
#include <unistd.h>

std::mutex CTestLog::sTheTestLogLock;

namespace {

// Block text held by all logs for the report, within CTestLog::kKeptTextBudget.
std::atomic<std::size_t> sKeptBytes{0};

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

// The text of a folder, shared with the log made before when it names the same folder: a run's
// logs all name one.
std::shared_ptr<std::string const> SharedFolder(std::string_view folder)
{
    static std::mutex lock;
    static std::shared_ptr<std::string const> last;
    std::lock_guard guard(lock);
    if (!last || *last != folder)
        last = std::make_shared<std::string const>(folder);
    return last;
}

constexpr auto kFlushInterval = std::chrono::milliseconds(50);

// The text a block starts with room for, header and a few entries, and its kept records.
constexpr std::size_t kBlockStartSize = 1024;
constexpr std::size_t kKeptStartSize = 512;

// Entries collect up to this size before they are written even without a flush.
constexpr std::size_t kPendingLimit = 64 * 1024;

} // namespace

CTestLog::CTestLog(char const* testName, char const* testFileName, int anchorIndex, bool omitIfEmpty)
    : m_TestName(testName), m_Anchor(("anchor_" + std::to_string(anchorIndex)).c_str()), m_OmitIfEmpty(omitIfEmpty)
{
    TestFileName(testFileName);
}

void CTestLog::TestFileName(char const* path)
{
    std::string_view const whole = path != nullptr ? path : "";
    std::size_t const slash = whole.rfind('/');
    m_BlockFolder = slash == std::string_view::npos ? nullptr : SharedFolder(whole.substr(0, slash));
    m_BlockName = whole.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

std::string CTestLog::BlockPath() const
{
    if (!m_BlockFolder)
        return m_BlockName;
    std::string path;
    path.reserve(m_BlockFolder->size() + 1 + m_BlockName.size());
    path += *m_BlockFolder;
    path += '/';
    path += m_BlockName;
    return path;
}

// A copy never shares the open block file: two owners of one handle would close it twice.
CTestLog::CTestLog(CTestLog const& other) { CopyFrom(other); }

CTestLog& CTestLog::operator=(CTestLog const& other)
{
    if (this != &other) {
        {
            std::lock_guard lock(sTheTestLogLock);
            DropKeptText();
        }
        bool returned = m_FunctionReturned;
        CopyFrom(other);
        m_FunctionReturned = returned;
    }
    return *this;
}

void CTestLog::CopyFrom(CTestLog const& other)
{
    m_TestName = other.m_TestName;
    m_BlockFolder = other.m_BlockFolder;
    m_BlockName = other.m_BlockName;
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
    m_Ended = other.m_Ended.load();
    m_InterruptedByUser = other.m_InterruptedByUser.load();
    m_WriteFailed = other.m_WriteFailed.load();
    m_LinkToNextFailure = other.m_LinkToNextFailure;
    m_FunctionStarted = other.m_FunctionStarted.load();
    m_StopLogged = other.m_StopLogged.load();
    m_FunctionReturned = false;
    m_OmitIfEmpty = other.m_OmitIfEmpty;
    // The copy has written no header of its own.
    m_HeaderName = CSafeString();
    m_HeaderWritten = false;
    m_RenamedAfterHeader = false;
}

CTestLog::~CTestLog()
{
    try {
        Close();
    } catch (...) {
        // A destructor never lets a close failure escape.
    }
    DropKeptText();
}

void CTestLog::Fail(std::string const& message, int error)
{
    m_WriteFailed = true;
    // The writer thread's own account says which file failed and how.
    if (!m_WriterFailure.empty() && m_Writer != nullptr)
        m_Writer->ThrowFailure(BlockPath());
    if (error != 0)
        throw std::ios_base::failure(message, std::error_code(error, std::system_category()));
    throw std::ios_base::failure(message);
}

void CTestLog::FailedOnFile(char const* what)
{
    int const error = errno;
    Fail(ErrorText(what), error);
}

// The value of the file's error indicator: set once an operation on the open file failed.
std::string CTestLog::ErrorText(char const* what) const
{
    return std::string(what) + (FileOpen() ? "1" : "0") + ")";
}

void CTestLog::TestName(char const* name)
{
    CSafeString renamed(name);
    if (m_HeaderWritten && !m_RenamedAfterHeader && !(renamed == m_TestName)) {
        m_HeaderName = std::move(m_TestName);
        m_RenamedAfterHeader = true;
    }
    m_TestName = std::move(renamed);
}

// Keeps an entry (its opening and text in m_Text) or, without an opening, a later header, within
// the budgets.
void CTestLog::KeepEntry(std::string_view opening, std::string_view text)
{
    if (!m_Kept)
        return;
    std::size_t const before = m_KeptText.size();
    // Room for a short block at once: the close trims it to size.
    if (m_KeptText.capacity() < kKeptStartSize)
        m_KeptText.reserve(kKeptStartSize);
    if (opening.empty())
        KeepHeaderRecord(m_KeptText, text);
    else
        KeepEntryRecord(m_KeptText, opening, text);
    std::size_t const size = m_KeptText.size() - before;
    if (sKeptBytes.fetch_add(size) + size > kKeptTextBudget || m_KeptText.size() > kKeptBlockLimit)
        DropKeptText();
}

// Forgets the kept text; entries not yet written stay.
void CTestLog::DropKeptText()
{
    if (!m_Kept)
        return;
    m_Kept = false;
    sKeptBytes -= m_KeptText.size();
    m_KeptText = std::string();
}

void CTestLog::ForgetText()
{
    DropKeptText();
    m_Text.clear();
}

// Puts the pending entries on disk, or hands them to the writer thread (closing: with the close
// of the file); false when the file refused them.
bool CTestLog::WritePending(bool closing)
{
    if (m_File >= 0) {
        std::string_view rest = m_Text;
        while (!rest.empty()) {
            ssize_t count = ::write(m_File, rest.data(), rest.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                int const error = errno;
                ForgetText();
                errno = error;
                return false;
            }
            rest.remove_prefix(static_cast<std::size_t>(count));
        }
        m_Text.clear();
        return true;
    }
    if (!m_OpenAtWriter)
        return true;
    if (!m_Text.empty() || closing) {
        // The writer takes the pending text over; what the report needs is kept apart.
        static auto const nothing = std::make_shared<std::string const>();
        auto piece = m_Text.empty() ? nothing : std::make_shared<std::string const>(std::move(m_Text));
        m_Text = std::string();
        if (std::uint64_t const ticket = m_Writer->Append(BlockPath(), std::move(piece), closing); ticket != 0)
            m_Ticket = ticket;
        else
            m_WriterFailure = m_Writer->StallFailure();
    }
    // The text stays kept: the report still shows what the file could not take.
    if (m_WriterFailure.empty() && m_Writer->AnyFailure())
        m_WriterFailure = m_Writer->Failure(BlockPath());
    return m_WriterFailure.empty();
}

// Whoever logs while the writer thread is behind waits for it here, holding no lock of the logs:
// the others go on logging. The event loop's thread never waits, so the window keeps answering.
void CTestLog::WaitForTheDisk(CBlockFileWriter* writer)
{
    if (writer != nullptr && !TextOutputter::InMainThread())
        writer->WaitForRoom();
}

// Writes what is pending, closes the file and forgets the handle; false on any failure.
bool CTestLog::CloseFile()
{
    bool written = WritePending(true);
    bool closed = m_File < 0 || ::close(m_File) == 0;
    int const error = errno;
    m_File = -1;
    m_OpenAtWriter = false;
    m_Text.shrink_to_fit();
    m_KeptText.shrink_to_fit();
    errno = error;
    return written && closed;
}

bool CTestLog::CopyBlockText(std::string& out) const
{
    std::lock_guard lock(sTheTestLogLock);
    if (!m_Kept)
        return false;
    out.clear();
    if (m_HeaderWritten)
        AppendBlockHeader(out, (m_RenamedAfterHeader ? m_HeaderName : m_TestName).get());
    AppendKeptRecords(out, m_KeptText);
    return true;
}

bool CTestLog::IsOpen() const
{
    std::lock_guard lock(sTheTestLogLock);
    return FileOpen();
}

void CTestLog::Open(CBlockFileWriter* writer)
{
    std::lock_guard lock(sTheTestLogLock);
    if (FileOpen() && !CloseFile())
        Fail("Internal error: unable to close temp file", errno);
    bool first = !m_Opened;
    m_Opened = true;
    if (writer != nullptr) {
        m_Writer = writer;
        m_OpenAtWriter = true;
        // Whatever this log writes from its first open on is the whole file.
        m_Kept = m_Kept || (first && !m_WriteFailed);
        return;
    }
    DropKeptText();
    std::string const path = BlockPath();
    m_File = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_File < 0)
        Fail("Internal Error: Couldn't open temp file " + path + " for writing", errno);
}

void CTestLog::Close()
{
    CBlockFileWriter* writer = nullptr;
    {
        std::lock_guard lock(sTheTestLogLock);
        if (!FileOpen())
            return;
        writer = m_OpenAtWriter ? m_Writer : nullptr;
        if (!CloseFile())
            Fail("Internal error: unable to close temp file", errno);
    }
    WaitForTheDisk(writer);
}

void CTestLog::Flush()
{
    CBlockFileWriter* writer = nullptr;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(sTheTestLogLock);
        if (FileOpen() && !WritePending())
            FailedOnFile("Internal Error: Couldn't flush temp file. (error code: ");
        writer = m_Writer;
        ticket = m_Ticket;
    }
    if (writer == nullptr)
        return;
    bool const written = writer->Wait(ticket);
    std::lock_guard lock(sTheTestLogLock);
    m_WriterFailure = writer->Failure(BlockPath());
    if (m_WriterFailure.empty() && !written)
        m_WriterFailure = writer->StallFailure();
    if (!m_WriterFailure.empty())
        Fail(ErrorText("Internal Error: Couldn't flush temp file. (error code: "));
}

void CTestLog::GenerateTempHeader()
{
    if (m_WriteFailed)
        return;
    if (!FileOpen())
        Fail(ErrorText("Internal Error: Couldn't write header to temp file. (error code: "));
    if (m_Text.capacity() < kBlockStartSize)
        m_Text.reserve(kBlockStartSize);
    AppendBlockHeader(m_Text, m_TestName.get());
    // The first header is made again for the report; a later one is kept like an entry.
    if (m_HeaderWritten)
        KeepEntry({}, m_TestName.get());
    m_HeaderWritten = true;
    // A file of its own gets the header at once; the writer thread gets it with the first entries
    // that must reach the disk, or with the close.
    if (m_File >= 0 && !WritePending())
        FailedOnFile("Internal Error: Couldn't flush header to temp file. (error code: ");
    m_LastFlush = Clock::now();
}

void CTestLog::Write(TEST_STATUS status, char const* text, char const* style)
{
    if (m_WriteFailed)
        return;
    if (CBlockFileWriter* writer = WriteEntry(status, text, style))
        WaitForTheDisk(writer);
}

// The writer thread the entry went to, if it went to one.
CBlockFileWriter* CTestLog::WriteEntry(TEST_STATUS status, char const* text, char const* style)
{
    std::lock_guard lock(sTheTestLogLock);
    if (!FileOpen())
        Fail("Internal Error: cannot write to temp file " + BlockPath() + ".");

    std::string& line = m_Text;
    std::size_t const start = line.size();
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
    std::size_t const textStart = line.size();
    AppendEscapedHtml(line, text != nullptr ? std::string_view(text) : std::string_view());
    std::string_view const written = line;
    KeepEntry(written.substr(start, textStart - start), written.substr(textStart));
    line += kEntryClose;
    ++m_EntryCount;
    // A write per entry would cost a system call per logged line; entries that carry a verdict
    // and the first entry after a quiet spell reach the disk at once, the rest with the next one
    // or when the log closes.
    Clock::time_point now = Clock::now();
    if (status == TEST_STATUS_PASS && now - m_LastFlush < kFlushInterval && m_Text.size() < kPendingLimit)
        return nullptr;
    m_LastFlush = now;
    if (!WritePending())
        FailedOnFile("Internal Error: Couldn't flush temp file. (error code: ");
    return m_OpenAtWriter ? m_Writer : nullptr;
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
        bool const failed = m_InterruptedByUser || status >= TEST_STATUS_ABORT;
        header += failed ? "<DIV class='test-fail'>" : "<DIV class='test-pass'>";
        header += m_InterruptedByUser                  ? "Aborted"
                  : status < TEST_STATUS_ABORT         ? "Passed"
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
