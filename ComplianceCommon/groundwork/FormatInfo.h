#pragma once
// Emphasis and colours of a piece of log or prompt text, with the flags that
// tell which attributes a merge has changed.

#include <cstdint>

struct ZelColor
{
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 255;

    friend bool operator==(const ZelColor&, const ZelColor&) = default;
};

inline constexpr ZelColor kPlainForeground{0, 0, 0, 255};
inline constexpr ZelColor kPlainBackground{255, 255, 255, 255};
// What ClearBackColor leaves: white but transparent, unlike the plain background.
inline constexpr ZelColor kClearedBackground{255, 255, 255, 0};
inline constexpr std::uint16_t kNormalFontWeight = 400;
inline constexpr std::uint16_t kBoldFontWeight = 700;

class CFormatInfo
{
public:
    // Mixes added into target's red, green and blue; alpha never changes.
    static void AddColor(ZelColor& target, ZelColor added) noexcept;

    void AddColor(const ZelColor& color, bool markChanged) noexcept;
    void AddBackColor(const ZelColor& color, bool markChanged) noexcept;
    void ClearColor(bool markChanged) noexcept;
    void ClearBackColor(bool markChanged) noexcept;
    void ResetChangeFlags() noexcept;
    void ClearFormat() noexcept;
    // Takes over what differs in other, marking each change; other's flags are not taken.
    CFormatInfo& MergeFormat(const CFormatInfo& other) noexcept;

    // Colours, italic, weight and underline; not the change and set flags.
    friend bool operator==(const CFormatInfo& a, const CFormatInfo& b) noexcept
    {
        return a.m_Color == b.m_Color && a.m_BackColor == b.m_BackColor && a.m_Italic == b.m_Italic &&
               a.m_FontWeight == b.m_FontWeight && a.m_Underline == b.m_Underline;
    }

    ZelColor m_Color = kPlainForeground;
    ZelColor m_BackColor = kPlainBackground;
    bool m_Italic = false;
    std::uint16_t m_FontWeight = kNormalFontWeight;
    bool m_Underline = false;
    bool m_ColorChanged = false;
    bool m_BackColorChanged = false;
    bool m_ItalicChanged = false;
    bool m_FontWeightChanged = false;
    bool m_UnderlineChanged = false;
    bool m_HasColor = false;
    bool m_HasBackColor = false;
};
