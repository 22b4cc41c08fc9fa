#include "termassist/CmdLineStatusArea.h"

#include "internal/AnsiSequences.h"
#include "termassist/TerminalText.h"

#include "groundwork/TerminalJob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace termassist;

namespace {

// Output flags the dialog commands rely on: "\n" must start a new line at column 1.
constexpr tcflag_t kNeededOutputFlags = OPOST | ONLCR;

// The log keeps at least this many rows above a dialog region.
constexpr int kLogRowsKept = 1;

bool IsDumbTerminal()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The text on lines of its own, for output that is not a terminal.
std::string PlainDialogText(std::string_view text)
{
    std::string plain = PrintableText(text);
    if (plain.empty() || plain.back() != '\n') {
        plain.push_back('\n');
    }
    return plain;
}

// The cursor at the start of the empty input row, in input colours.
std::string InputRowReady(int row)
{
    return ansi::CursorTo(row, 1) + std::string(ansi::kInputColours) + std::string(ansi::kEraseLine);
}

std::string Repeated(std::string_view piece, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) {
        repeated.append(piece);
    }
    return repeated;
}

} // namespace

struct CCmdLineStatusArea::SavedSettings
{
    termios attributes;
};

CCmdLineStatusArea::CCmdLineStatusArea()
    : CCmdLineStatusArea(STDOUT_FILENO)
{
}

CCmdLineStatusArea::CCmdLineStatusArea(int terminalFd)
    : m_TerminalFd(terminalFd)
{
}

CCmdLineStatusArea::~CCmdLineStatusArea()
{
    // From the background the settings stay: they are the foreground program's now.
    const terminal_job::NoStops noStops;
    if (m_Saved && terminal_job::MayUse(m_TerminalFd)) {
        tcsetattr(m_TerminalFd, TCSADRAIN, &m_Saved->attributes);
    }
}

bool CCmdLineStatusArea::InitAnsiTerminal()
{
    termios attributes{};
    if (!isatty(m_TerminalFd) || tcgetattr(m_TerminalFd, &attributes) != 0) {
        m_Ansi = false;
        return false;
    }
    const terminal_job::NoStops noStops;
    if ((attributes.c_oflag & kNeededOutputFlags) != kNeededOutputFlags && terminal_job::MayUse(m_TerminalFd)) {
        const termios original = attributes;
        attributes.c_oflag |= kNeededOutputFlags;
        // Only the first change is remembered, so a second call keeps the true original.
        if (tcsetattr(m_TerminalFd, TCSADRAIN, &attributes) == 0 && !m_Saved) {
            m_Saved = std::make_unique<SavedSettings>(SavedSettings{original});
        }
    }
    m_Ansi = !IsDumbTerminal();
    return m_Ansi;
}

std::pair<std::int32_t, std::int32_t> CCmdLineStatusArea::GetTerminalSize() const
{
    winsize size{};
    if (ioctl(m_TerminalFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return {-1, -1};
    }
    return {size.ws_col, size.ws_row};
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::ConstructTextInputDialogCmds(const sv_wrapper& text)
{
    return OpenRegion(text.view(), true);
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::ConstructDialogCreateCmds(const sv_wrapper& text)
{
    return OpenRegion(text.view(), false);
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::ConstructDialogRegionColorCmds()
{
    if (!HasInputRow()) {
        return {};
    }
    return {InputRowReady(m_Region->inputRow)};
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::UpdateTextInputDialogCmds()
{
    if (!HasInputRow()) {
        return {};
    }
    // The typed line goes; its answer shows in the log. Restoring the cursor
    // here keeps the log in place whichever way the caller goes on.
    return {InputRowReady(m_Region->inputRow), std::string(ansi::kRestoreCursor)};
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::ConstructDialogCleanupCmds()
{
    if (!m_Ansi || !m_Region) {
        return {};
    }
    const int top = m_Region->top;
    m_Region.reset();
    return {std::string(ansi::kSaveCursor),
            ansi::CursorTo(top, 1) + std::string(ansi::kResetAttributes) + std::string(ansi::kEraseBelow),
            std::string(ansi::kResetScrollRegion), std::string(ansi::kRestoreCursor)};
}

bool CCmdLineStatusArea::HasInputRow() const
{
    return m_Ansi && m_Region && m_Region->inputRow != 0;
}

CCmdLineStatusArea::CommandList CCmdLineStatusArea::OpenRegion(std::string_view text, bool withInputRow)
{
    auto [columns, rows] = GetTerminalSize();
    if (columns < 0) {
        columns = kFallbackColumns;
        rows = kFallbackRows;
    }
    CommandList commands = ConstructDialogCleanupCmds();
    // A program in its terminal's background draws no region over the foreground program's screen.
    if (!m_Ansi || rows - kLogRowsKept < 1 || !terminal_job::MayUse(m_TerminalFd)) {
        commands.push_back(PlainDialogText(text));
        return commands;
    }

    const int inputRows = withInputRow ? 1 : 0;
    const int textCapacity = rows - kLogRowsKept - inputRows;
    const std::vector<std::string> textRows = LayoutRows(text, columns);
    // Rows that do not fit go to the log just above the region, so no text is lost.
    const auto overflow = static_cast<std::ptrdiff_t>(textRows.size()) - textCapacity;
    const auto firstShown = textRows.begin() + std::max<std::ptrdiff_t>(overflow, 0);
    if (overflow > 0) {
        std::string logged;
        for (auto row = textRows.begin(); row != firstShown; ++row) {
            logged += *row + '\n';
        }
        commands.push_back(std::move(logged));
    }

    const int height = static_cast<int>(textRows.end() - firstShown) + inputRows;
    const int top = rows - height + 1;
    // Scroll the log up by the region's height first, so the region covers
    // none of it, and remember where the log goes on.
    commands.push_back(Repeated(ansi::kIndex, height) + ansi::CursorUp(height) + std::string(ansi::kSaveCursor) +
                       ansi::ScrollRegion(1, top - 1));
    int screenRow = top;
    for (auto row = firstShown; row != textRows.end(); ++row, ++screenRow) {
        commands.push_back(ansi::CursorTo(screenRow, 1) + std::string(ansi::kDialogColours) +
                           std::string(ansi::kEraseLine) + *row);
    }
    if (withInputRow) {
        commands.push_back(InputRowReady(rows));
    }
    commands.push_back(std::string(ansi::kRestoreCursor));
    m_Region = Region{top, withInputRow ? rows : 0};
    return commands;
}
