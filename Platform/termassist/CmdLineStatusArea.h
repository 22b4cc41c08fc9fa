#pragma once

#include "groundwork/SafeString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The console's status area: readies the terminal and builds the terminal
// commands that draw the prompt dialogs in a region at the bottom of the
// screen, while the log keeps scrolling above it.
//
// Every Construct/Update call returns the commands in the order the caller
// prints them, verbatim. On an ANSI terminal they are VT100 sequences; before
// InitAnsiTerminal(), or when the output is no terminal (or a "dumb" one),
// they carry only the dialog text, on lines of its own, so redirected output
// stays readable; so do those of a region opened while the program is in its
// terminal's background, whose screen is another program's then.
//
// Texts in and commands out are the system's text types; a text view of no
// string counts as empty. One object per process, used from one thread.
class CCmdLineStatusArea
{
public:
    using CommandList = std::vector<CSafeString>;

    // The terminal on standard output.
    CCmdLineStatusArea();
    // The terminal behind `terminalFd`, which must outlive this object.
    explicit CCmdLineStatusArea(int terminalFd);
    // Puts back the terminal settings that InitAnsiTerminal() changed.
    ~CCmdLineStatusArea();

    CCmdLineStatusArea(const CCmdLineStatusArea&) = delete;
    CCmdLineStatusArea& operator=(const CCmdLineStatusArea&) = delete;

    // Makes sure output processing turns "\n" into a new line at column 1
    // (not from the terminal's background, where its settings are not the
    // program's) and switches the commands to ANSI form. True when the output
    // is an ANSI terminal.
    bool InitAnsiTerminal();

    // (columns, rows) of the terminal, or (-1, -1) when there is no terminal
    // or it reports no size.
    std::pair<std::int32_t, std::int32_t> GetTerminalSize() const;

    // Opens a dialog region with `text` above an input row.
    CommandList ConstructTextInputDialogCmds(const sv_wrapper& text);
    // Before a line is read: the cursor on the input row, in input colours.
    CommandList ConstructDialogRegionColorCmds();
    // After a line was read: the input row cleared, the cursor back in the log.
    CommandList UpdateTextInputDialogCmds();
    // Opens a dialog region that shows `text`; the cursor stays in the log.
    CommandList ConstructDialogCreateCmds(const sv_wrapper& text);
    // Removes the open dialog region, if any, and gives the log the whole screen.
    CommandList ConstructDialogCleanupCmds();

private:
    struct SavedSettings;
    struct Region
    {
        int top = 0;      // first screen row of the region
        int inputRow = 0; // 0 when the region has no input row
    };

    CommandList OpenRegion(std::string_view text, bool withInputRow);
    bool HasInputRow() const;

    int m_TerminalFd;
    bool m_Ansi = false;
    std::unique_ptr<SavedSettings> m_Saved;
    std::optional<Region> m_Region;
};
