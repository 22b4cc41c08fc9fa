#pragma once

#include <string>
#include <string_view>

// The VT100/ANSI control sequences the dialog regions are drawn with.
namespace termassist::ansi {

inline constexpr std::string_view kSaveCursor = "\x1b" "7";        // DECSC: position and attributes
inline constexpr std::string_view kRestoreCursor = "\x1b" "8";     // DECRC
inline constexpr std::string_view kIndex = "\x1b" "D";             // IND: down a row, scrolling at the margin
inline constexpr std::string_view kResetAttributes = "\x1b[m";     // SGR 0
inline constexpr std::string_view kResetScrollRegion = "\x1b[r";   // DECSTBM over the whole screen
inline constexpr std::string_view kEraseLine = "\x1b[2K";          // EL 2
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";      // EL 0
inline constexpr std::string_view kEraseBelow = "\x1b[J";          // ED 0

// Dialog text: bold white on blue; input row: black on white, so the
// operator sees at once where the answer goes.
inline constexpr std::string_view kDialogColours = "\x1b[0;1;37;44m";
inline constexpr std::string_view kInputColours = "\x1b[0;30;47m";

// CUP: row and column count from 1.
inline std::string CursorTo(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// CUU
inline std::string CursorUp(int rows)
{
    return "\x1b[" + std::to_string(rows) + 'A';
}

// DECSTBM: only rows top..bottom scroll.
inline std::string ScrollRegion(int top, int bottom)
{
    return "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}

} // namespace termassist::ansi
