#include "conformkit/log/LoggerConsole.h"

#include <array>
#include <iostream>
#include <shared_mutex>
#include <string_view>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "conformkit/state/AppState.h"
#include "log/internal/LogLine.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/log/TextOutputter.h"

namespace {

// Text is written to the file in pieces of about this size.
constexpr std::size_t kWriteSize = 4096;

constexpr int kAppending = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;

struct SConsolePrefix {
    TEST_STATUS status;
    char const* prefix;
};

// Exact status words; combinations get no prefix.
constexpr std::array<SConsolePrefix, 3> kPrefixes{{
    {TEST_STATUS_ABORT, "ABORT   "},
    {TEST_STATUS_FAIL, "FAIL    "},
    {TEST_STATUS_WARNING, "WARNING "},
}};

char const* PrefixOf(TEST_STATUS status)
{
    for (auto const& entry : kPrefixes)
        if (entry.status == status)
            return entry.prefix;
    return "";
}

} // namespace

ZelLoggerConsole::ZelLoggerConsole(CCommandLineMgr& commandLineMgr, char const* fileName)
    : m_CommandLineMgr(commandLineMgr)
{
    if (fileName != nullptr) {
        m_FileName = fileName;
        // Opened again at every stop by name in its folder, without looking up the whole path.
        std::size_t const slash = m_FileName.rfind('/');
        if (slash != std::string::npos) {
            m_FolderName = slash == 0 ? "/" : m_FileName.substr(0, slash);
            m_NameInFolder = m_FileName.substr(slash + 1);
        }
        OpenFile();
    }
}

ZelLoggerConsole::~ZelLoggerConsole()
{
    if (m_File >= 0) {
        WritePending();
        ::close(m_File);
    }
    if (m_Folder >= 0)
        ::close(m_Folder);
}

int ZelLoggerConsole::OpenByName() const
{
    if (m_Folder >= 0)
        return ::openat(m_Folder, m_NameInFolder.c_str(), kAppending, 0666);
    return ::open(m_FileName.c_str(), kAppending, 0666);
}

bool ZelLoggerConsole::OpenFile()
{
    if (m_File >= 0 || m_FileName.empty())
        return m_File >= 0;
    // The logger is made before start-up creates the work-files folder: in a fresh home the
    // folder appears only later, so the file is opened at the first line after that.
    if (m_Folder < 0 && !m_FolderName.empty())
        m_Folder = ::open(m_FolderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0 && !m_FolderName.empty())
        return false;
    m_File = OpenByName();
    // An earlier process's text is there until the first stop.
    m_Written = m_File >= 0;
    return m_File >= 0;
}

bool ZelLoggerConsole::HasFile()
{
    std::lock_guard lock(m_FileLock);
    return OpenFile();
}

TEST_STATUS ZelLoggerConsole::Clear()
{
    std::lock_guard lock(m_FileLock);
    if (!OpenFile())
        return kNoFile;
    // Emptied where it stands, then closed and opened again: truncating it at the open makes
    // the close wait for the disk to take the text, and a new file at every stop makes the file
    // system search ever longer for a free one. Text not yet written would only be cut off.
    m_Pending.clear();
    if (m_Written && ::ftruncate(m_File, 0) != 0)
        ::unlink(m_FileName.c_str());
    ::close(m_File);
    m_Written = false;
    m_File = OpenByName();
    return m_File >= 0 ? TEST_STATUS_PASS : kReopenFailed;
}

void ZelLoggerConsole::WritePending()
{
    std::size_t done = 0;
    while (done < m_Pending.size()) {
        const ssize_t written = ::write(m_File, m_Pending.data() + done, m_Pending.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    m_Written = m_Written || done != 0;
    m_Pending.clear();
}

void ZelLoggerConsole::WriteToFile(sv const& text)
{
    if (text.size() == 0)
        return;
    std::lock_guard lock(m_FileLock);
    if (m_File < 0)
        return;
    m_Pending.append(text.data(), text.size());
    if (m_Pending.size() >= kWriteSize)
        WritePending();
}

void ZelLoggerConsole::WriteToConsole(sv const& text, CFormatInfo const* format)
{
    if (!CAppState::LogEnabled())
        return;
    CSafeString rich = format != nullptr ? RichText(*format, text, true) : RichText(text, true);
    std::cout << rich.get();
}

void ZelLoggerConsole::LogToText(LOG_TYPE type, std::string const& line)
{
    if ((type & LOG_TYPE_NO_LOG_FILE) != 0 || !HasFile())
        return;
    char const* prefix = line.empty() ? "" : PrefixOf(LogTypeStatus(type));
    thread_local CSimpleBuffer buffer;
    CBasicFlatString::DoBuild(buffer, FormatIndent(2 * CFormattedString::m_sIndentLevel.load(), ' '), sv("%s%s\n"), prefix, line.c_str());
    WriteToFile(sv(buffer.Data()));
}

void ZelLoggerConsole::InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format)
{
    std::string line = PrepStatementForOutput(type, text);
    LogToText(type, line);
    BufferAndLogLine(type, std::move(line), format);
}

void ZelLoggerConsole::SendUpdate(bool force, TextOutputter& outputter)
{
    if (!force)
        return;
    std::shared_lock lock(*TextOutputter::Mutex());
    outputter.WriteBufferedText(false);
    std::cout.flush();
}
