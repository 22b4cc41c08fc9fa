#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace termassist {

// Columns a terminal is assumed to have when its size cannot be read.
inline constexpr int kFallbackColumns = 80;
inline constexpr int kFallbackRows = 24;

// Dialog texts come from test suites; control characters in them would move
// the cursor or change modes, so they are shown as '?' instead.
// Keeps line feeds and tabs, drops carriage returns; DEL, the C1 controls and
// malformed UTF-8 bytes count as control characters too.
std::string PrintableText(std::string_view text);

// Terminal columns one UTF-8 code point takes: 0 for combining marks,
// 2 for East Asian wide characters and emoji, 1 otherwise.
int CodePointColumns(char32_t codePoint);

// The rows a dialog text fills on a terminal of the given width: one or more
// rows per line (a final line feed adds no empty row), tabs expanded to
// stops of eight, long lines broken at the width without splitting a
// character. Each row is printable and at most `columns` columns wide.
std::vector<std::string> LayoutRows(std::string_view text, int columns);

} // namespace termassist
