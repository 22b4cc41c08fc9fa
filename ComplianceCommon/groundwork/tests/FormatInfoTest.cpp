#include "groundwork/FormatInfo.h"
#include "groundwork/ZelUuid.h"
#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

namespace {

constexpr ZelColor kRed{255, 0, 0, 255};
constexpr ZelColor kBlue{0, 0, 255, 255};

TEST(FormatInfo, AddColorMixesAndUnmixes)
{
    struct Row { ZelColor target; ZelColor added; ZelColor expected; };
    const Row rows[] = {
        {kBlue, kRed, {255, 0, 255, 255}},
        {{255, 0, 255, 255}, kRed, kBlue},
        {{0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {{0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 255}},
        {{0, 0, 0, 7}, {0x1FF, 0x100, 0x80, 255}, {255, 0, 0x80, 7}},
    };
    for (const Row& row : rows) {
        ZelColor target = row.target;
        CFormatInfo::AddColor(target, row.added);
        EXPECT_EQ(target, row.expected);
    }
}

TEST(FormatInfo, AddColorMarksUnlessItCancelsTheComplement)
{
    CFormatInfo format;
    format.AddColor(kRed, true);
    EXPECT_TRUE(format.m_ColorChanged);
    EXPECT_TRUE(format.m_HasColor);
    EXPECT_EQ(format.m_Color, kRed);

    CFormatInfo complement;
    complement.m_Color = {0, 255, 255, 255};
    complement.AddColor(kRed, true);
    EXPECT_FALSE(complement.m_ColorChanged);
    EXPECT_FALSE(complement.m_HasColor);
}

TEST(FormatInfo, ClearingColours)
{
    CFormatInfo plain;
    plain.ClearBackColor(true);
    EXPECT_TRUE(plain.m_BackColorChanged) << "the cleared background is transparent, the plain one opaque";
    EXPECT_EQ(plain.m_BackColor, kClearedBackground);

    CFormatInfo coloured;
    coloured.AddColor(kRed, false);
    coloured.m_HasColor = true;
    coloured.ClearColor(true);
    EXPECT_TRUE(coloured.m_ColorChanged);
    EXPECT_FALSE(coloured.m_HasColor);
    EXPECT_EQ(coloured.m_Color, kPlainForeground);

    CFormatInfo untouched;
    untouched.ClearColor(true);
    EXPECT_FALSE(untouched.m_ColorChanged);
}

TEST(FormatInfo, MergeTakesOnlyWhatDiffers)
{
    CFormatInfo bold;
    bold.m_FontWeight = kBoldFontWeight;
    bold.m_ColorChanged = true;
    CFormatInfo format;
    format.MergeFormat(bold);
    EXPECT_TRUE(format.m_FontWeightChanged);
    EXPECT_EQ(format.m_FontWeight, kBoldFontWeight);
    EXPECT_FALSE(format.m_ColorChanged || format.m_BackColorChanged || format.m_ItalicChanged ||
                 format.m_UnderlineChanged);

    CFormatInfo styled;
    styled.m_Italic = styled.m_Underline = true;
    styled.m_Color = kRed;
    format.MergeFormat(styled);
    EXPECT_TRUE(format.m_ItalicChanged && format.m_UnderlineChanged && format.m_ColorChanged);
    EXPECT_EQ(format.m_Color, kRed);

    format.ResetChangeFlags();
    EXPECT_FALSE(format.m_ColorChanged || format.m_FontWeightChanged || format.m_ItalicChanged);
    EXPECT_TRUE(format.m_HasColor) << "the set flags survive a reset of the change flags";
    format.ClearFormat();
    EXPECT_EQ(format, CFormatInfo());
    EXPECT_FALSE(format.m_HasColor);
}

TEST(ZelUuid, TextFollowsTheIndent)
{
    const ZelUuid id{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_STREQ(id.ToString().get(), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    CIndentScope indent(2);
    EXPECT_STREQ(id.ToString().get(), "    {12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_STREQ(ZelUuid{}.ToString().get(), "    {00000000-0000-0000-0000-000000000000}");
}

} // namespace
