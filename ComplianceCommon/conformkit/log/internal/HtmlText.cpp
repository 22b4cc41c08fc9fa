#include "log/internal/HtmlText.h"

#include <array>
#include <cstdint>

namespace {

struct SEscape {
    char ch;
    std::string_view replacement;
};

constexpr std::array<SEscape, 5> kEscapes{{
    {'"', "&quot;"},
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'\'', "&#39;"},
}};
constexpr std::size_t kApostrophe = 4;

// For each byte, one more than its row in kEscapes, or 0: every logged line passes through here,
// and a look-up per byte costs a fraction of searching the set for each.
constexpr std::array<std::uint8_t, 256> kEscapeRows = [] {
    std::array<std::uint8_t, 256> rows{};
    for (std::size_t i = 0; i < kEscapes.size(); ++i)
        rows[static_cast<unsigned char>(kEscapes[i].ch)] = static_cast<std::uint8_t>(i + 1);
    return rows;
}();

} // namespace

void AppendEscapedHtml(std::string& out, std::string_view text, bool escapeApostrophe)
{
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        std::size_t const row = kEscapeRows[static_cast<unsigned char>(text[pos])];
        if (row == 0 || (row - 1 == kApostrophe && !escapeApostrophe))
            continue;
        out.append(text.substr(start, pos - start));
        out.append(kEscapes[row - 1].replacement);
        start = pos + 1;
    }
    out.append(text.substr(start));
}
