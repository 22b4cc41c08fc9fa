#include "termassist/TerminalText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace termassist {
namespace {

struct CodePointRange
{
    char32_t first;
    char32_t last;
};

// Marks that combine with the character before them.
constexpr std::array kZeroWidthRanges{
    CodePointRange{0x0300, 0x036F}, CodePointRange{0x1AB0, 0x1AFF}, CodePointRange{0x1DC0, 0x1DFF},
    CodePointRange{0x200B, 0x200F}, CodePointRange{0x20D0, 0x20FF}, CodePointRange{0xFE00, 0xFE0F},
    CodePointRange{0xFE20, 0xFE2F},
};

// East Asian wide and full-width blocks and the emoji planes.
constexpr std::array kDoubleWidthRanges{
    CodePointRange{0x1100, 0x115F},   CodePointRange{0x2E80, 0x303E},   CodePointRange{0x3041, 0x33FF},
    CodePointRange{0x3400, 0x4DBF},   CodePointRange{0x4E00, 0x9FFF},   CodePointRange{0xA000, 0xA4CF},
    CodePointRange{0xAC00, 0xD7A3},   CodePointRange{0xF900, 0xFAFF},   CodePointRange{0xFE30, 0xFE4F},
    CodePointRange{0xFF00, 0xFF60},   CodePointRange{0xFFE0, 0xFFE6},   CodePointRange{0x1F300, 0x1F64F},
    CodePointRange{0x1F900, 0x1F9FF}, CodePointRange{0x20000, 0x3FFFD},
};

template <std::size_t N>
constexpr bool InRanges(const std::array<CodePointRange, N>& ranges, char32_t codePoint)
{
    return std::any_of(ranges.begin(), ranges.end(), [codePoint](const CodePointRange& range) {
        return codePoint >= range.first && codePoint <= range.last;
    });
}

constexpr int kTabStop = 8;
constexpr char kShownForControl = '?';

struct DecodedCodePoint
{
    char32_t value;
    std::size_t length;
};

// One well-formed UTF-8 sequence at the start of `text`; nothing for a stray,
// truncated, overlong or surrogate sequence.
std::optional<DecodedCodePoint> DecodeUtf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        return DecodedCodePoint{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return DecodedCodePoint{value, length};
}

enum class GlyphKind { Keep, Tab, LineFeed, Dropped, Control };

struct Glyph
{
    GlyphKind kind;
    std::size_t length;
    char32_t value;
};

// The next character of `text` and how a dialog shows it. Controls include
// DEL and the C1 range; a stray or malformed byte counts as one control.
Glyph NextGlyph(std::string_view text)
{
    const auto decoded = DecodeUtf8(text);
    if (!decoded) {
        return {GlyphKind::Control, 1, 0};
    }
    const char32_t value = decoded->value;
    GlyphKind kind = GlyphKind::Keep;
    if (value == '\t') {
        kind = GlyphKind::Tab;
    } else if (value == '\n') {
        kind = GlyphKind::LineFeed;
    } else if (value == '\r') {
        kind = GlyphKind::Dropped;
    } else if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) {
        kind = GlyphKind::Control;
    }
    return {kind, decoded->length, value};
}

// Breaks one line (no line feed in it) into rows of at most `columns` columns.
void AppendLineRows(std::string_view line, int columns, std::vector<std::string>& rows)
{
    std::string row;
    int used = 0;
    const auto place = [&](std::string_view glyph, int width) {
        // A character wider than the whole row still gets a row of its own.
        if (used + width > columns && used > 0) {
            rows.push_back(std::move(row));
            row.clear();
            used = 0;
        }
        row.append(glyph);
        used += width;
    };
    while (!line.empty()) {
        const Glyph glyph = NextGlyph(line);
        switch (glyph.kind) {
        case GlyphKind::Tab: {
            const int stop = (used / kTabStop + 1) * kTabStop;
            const int spaces = std::max(1, std::min(stop, columns) - used);
            place(std::string(static_cast<std::size_t>(spaces), ' '), spaces);
            break;
        }
        case GlyphKind::Keep:
            place(line.substr(0, glyph.length), CodePointColumns(glyph.value));
            break;
        case GlyphKind::Dropped:
            break;
        case GlyphKind::LineFeed:
        case GlyphKind::Control:
            place(std::string_view(&kShownForControl, 1), 1);
            break;
        }
        line.remove_prefix(glyph.length);
    }
    rows.push_back(std::move(row));
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    while (!text.empty()) {
        const Glyph glyph = NextGlyph(text);
        if (glyph.kind == GlyphKind::Control) {
            printable.push_back(kShownForControl);
        } else if (glyph.kind != GlyphKind::Dropped) {
            printable.append(text.substr(0, glyph.length));
        }
        text.remove_prefix(glyph.length);
    }
    return printable;
}

int CodePointColumns(char32_t codePoint)
{
    if (InRanges(kZeroWidthRanges, codePoint)) {
        return 0;
    }
    return InRanges(kDoubleWidthRanges, codePoint) ? 2 : 1;
}

std::vector<std::string> LayoutRows(std::string_view text, int columns)
{
    columns = std::max(columns, 1);
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        AppendLineRows(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                       columns, rows);
        if (end == std::string_view::npos) {
            return rows;
        }
        start = end + 1;
    }
}

} // namespace termassist
