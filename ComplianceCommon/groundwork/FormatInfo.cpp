#include "groundwork/FormatInfo.h"

namespace {

constexpr std::uint32_t kComponentMask = 0xFF;

bool SameRgb(const ZelColor& a, const ZelColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool IsBlack(const ZelColor& color)
{
    return color.red == 0 && color.green == 0 && color.blue == 0;
}

// Adding a colour to its opaque complement makes white, which is not marked as a change.
bool IsOpaqueComplement(const ZelColor& current, const ZelColor& added)
{
    const ZelColor complement{(255 - added.red) & kComponentMask, (255 - added.green) & kComponentMask,
                              (255 - added.blue) & kComponentMask, 255};
    return SameRgb(current, complement) && current.alpha == 255;
}

void AddMarked(ZelColor& target, const ZelColor& color, bool markChanged, bool& changed, bool& has)
{
    if (markChanged && !IsOpaqueComplement(target, color)) {
        changed = true;
        has = true;
    }
    CFormatInfo::AddColor(target, color);
}

} // namespace

void CFormatInfo::AddColor(ZelColor& target, ZelColor added) noexcept
{
    if (IsBlack(target)) {
        if (IsBlack(added) && added.alpha == 255 && target.alpha == 255) {
            // Opaque black onto opaque black shows as white.
            target.red = target.green = target.blue = 255;
        } else {
            target.red = added.red & kComponentMask;
            target.green = added.green & kComponentMask;
            target.blue = added.blue & kComponentMask;
        }
        return;
    }
    target.red = (target.red ^ added.red) & kComponentMask;
    target.green = (target.green ^ added.green) & kComponentMask;
    target.blue = (target.blue ^ added.blue) & kComponentMask;
}

void CFormatInfo::AddColor(const ZelColor& color, bool markChanged) noexcept
{
    AddMarked(m_Color, color, markChanged, m_ColorChanged, m_HasColor);
}

void CFormatInfo::AddBackColor(const ZelColor& color, bool markChanged) noexcept
{
    AddMarked(m_BackColor, color, markChanged, m_BackColorChanged, m_HasBackColor);
}

void CFormatInfo::ClearColor(bool markChanged) noexcept
{
    if (markChanged && !(m_Color == kPlainForeground))
        m_ColorChanged = true;
    m_Color = kPlainForeground;
    m_HasColor = false;
}

void CFormatInfo::ClearBackColor(bool markChanged) noexcept
{
    if (markChanged && !(m_BackColor == kClearedBackground))
        m_BackColorChanged = true;
    m_BackColor = kClearedBackground;
    m_HasBackColor = false;
}

void CFormatInfo::ResetChangeFlags() noexcept
{
    m_ColorChanged = m_BackColorChanged = m_ItalicChanged = m_FontWeightChanged = m_UnderlineChanged = false;
}

void CFormatInfo::ClearFormat() noexcept
{
    *this = CFormatInfo();
}

CFormatInfo& CFormatInfo::MergeFormat(const CFormatInfo& other) noexcept
{
    if (!(m_Color == other.m_Color))
        AddColor(other.m_Color, true);
    if (!(m_BackColor == other.m_BackColor))
        AddBackColor(other.m_BackColor, true);
    if (m_FontWeight != other.m_FontWeight) {
        m_FontWeightChanged = true;
        m_FontWeight = other.m_FontWeight;
    }
    if (m_Italic != other.m_Italic) {
        m_ItalicChanged = true;
        m_Italic = other.m_Italic;
    }
    if (m_Underline != other.m_Underline) {
        m_UnderlineChanged = true;
        m_Underline = other.m_Underline;
    }
    return *this;
}
