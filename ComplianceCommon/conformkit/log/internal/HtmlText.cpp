#include "log/internal/HtmlText.h"

#include <array>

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

} // namespace

void AppendEscapedHtml(std::string& out, std::string_view text, bool escapeApostrophe)
{
    std::string_view special = escapeApostrophe ? "\"&<>'" : "\"&<>";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t pos = text.find_first_of(special, start);
        if (pos == std::string_view::npos) {
            out.append(text.substr(start));
            return;
        }
        out.append(text.substr(start, pos - start));
        for (auto const& escape : kEscapes) {
            if (escape.ch == text[pos]) {
                out.append(escape.replacement);
                break;
            }
        }
        start = pos + 1;
    }
}
