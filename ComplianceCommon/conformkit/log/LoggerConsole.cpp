#include "conformkit/log/LoggerConsole.h"

#include <array>
#include <iostream>
#include <shared_mutex>
#include <string_view>

#include <unistd.h>

#include "conformkit/state/AppState.h"
#include "log/internal/LogLine.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/log/TextOutputter.h"

namespace {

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
        m_pFile.reset(std::fopen(fileName, "a+"));
    }
}

ZelLoggerConsole::~ZelLoggerConsole() = default;

TEST_STATUS ZelLoggerConsole::Clear()
{
    if (!m_pFile)
        return kNoFile;
    m_pFile.reset();
    // A new file under the same name is the same name opened empty; truncating a file just
    // written would wait for the disk to take its data first.
    ::unlink(m_FileName.c_str());
    m_pFile.reset(std::fopen(m_FileName.c_str(), "w"));
    return m_pFile ? TEST_STATUS_PASS : kReopenFailed;
}

void ZelLoggerConsole::WriteToFile(sv const& text)
{
    if (m_pFile && text.size() != 0)
        std::fwrite(text.data(), 1, text.size(), m_pFile.get());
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
    if ((type & LOG_TYPE_NO_LOG_FILE) != 0 || !m_pFile)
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
