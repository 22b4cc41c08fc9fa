/*
 * Checks how RouteString turns seven adapter numbers into text, a 64-bit register value and an
 * eight-byte image, and back again. The constructor takes level 0, the hop nearest the host,
 * first, while the texts and the image put level 0 last. The conversion tests build a route in one
 * form and compare it with another. The refusal tests match the whole message through ThrownText,
 * so a change of wording in RouteString fails them too.
 */
#include "fabricsvc/packets/RouteString.h"

#include "FabricTestSupport.h"
#include "groundwork/FormattedString.h"

#include <array>

namespace {

TEST(RouteStringTest, HostRouterHasDepthZero)
{
    const RouteString host;
    EXPECT_EQ(RouteString("0 0 0 0 0 0 0"), host);
    EXPECT_EQ(RouteString(0, 0, 0, 0, 0, 0, 0), host);
    EXPECT_EQ(host.RouterDepth(), 0);
    EXPECT_STREQ(host.ToHALFormatString().get(), "0 0 0 0 0 0 0");
}

TEST(RouteStringTest, TwoLevelsDeep)
{
    const RouteString route(3, 1, 0, 0, 0, 0, 0);
    // Level n sits in byte 7 - n: level 0 (3) is byte 7 and level 1 (1) is byte 6. Byte 0 holds no
    // adapter number.
    EXPECT_EQ(ImageOf(route), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 3}));
    EXPECT_EQ(route.RouterDepth(), 2);
    EXPECT_EQ(route.ToRegister(false), 0x103ul);
    // The true argument sets bit 63 and leaves the adapter numbers as they were.
    EXPECT_EQ(route.ToRegister(true), 0x8000000000000103ul);
    EXPECT_STREQ(route.ToString().get(), "Route String: 0-0-0-0-0-1-3");
    // Going upstream clears the deepest level in use, so 3,1 becomes 3, and 3 becomes the host
    // route.
    EXPECT_EQ(route.RouterUpstream(), RouteString(3, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(RouteString(3, 0, 0, 0, 0, 0, 0).RouterUpstream(), RouteString());
}

TEST(RouteStringTest, DepthStopsAtTheFirstGap)
{
    // Level 1 is zero, so the 3 at level 2 does not count towards the depth.
    EXPECT_EQ(RouteString(1, 0, 3, 0, 0, 0, 0).RouterDepth(), 1);
    EXPECT_EQ(RouteString(1, 2, 3, 4, 5, 6, 7).RouterDepth(), 7);
}

TEST(RouteStringTest, CmBitIsNotComparedButShown)
{
    const RouteString plain(1, 0, 0, 0, 0, 0, 0, false);
    const RouteString cm(1, 0, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(plain, cm);
    EXPECT_TRUE(cm.CMBit());
    EXPECT_STREQ(cm.ToString().get(), "Route String: 0-0-0-0-0-0-1, CM");
    EXPECT_STREQ(plain.ToString().get(), "Route String: 0-0-0-0-0-0-1");
    // The text forms parse back to the same route, without the CM bit.
    EXPECT_EQ(RouteString(cm.ToString().get()), plain);
    EXPECT_FALSE(RouteString(cm.ToString().get()).CMBit());
    EXPECT_EQ(RouteString(plain.ToHALFormatString().get()), plain);
}

TEST(RouteStringTest, IndentedTextsStillParse)
{
    const RouteString route(5, 2, 0, 0, 0, 0, 0);
    CIndentScope indent(2);
    const CSafeString text = route.ToHALFormatString();
    // An indent of 2 puts four spaces before the text, so parsing has to skip leading blanks.
    EXPECT_STREQ(text.get(), "    0 0 0 0 0 2 5");
    EXPECT_EQ(RouteString(text.get()), route);
}

struct BadText
{
    char const* text;
    char const* message;
};

TEST(RouteStringTest, TextThatIsNotSevenAdapterNumbersIsRefused)
{
    // The numbers fill the levels from 6 down, so an eighth one falls below level 0 and is
    // reported as 255, which is -1 in eight bits. 256 must be refused before it is narrowed to a
    // byte, where it would become a valid 0.
    const BadText cases[] = {
        {"0 0 0 0 0 1", "Internal Error:  invalid route string [0 0 0 0 0 1]"},
        {"", "Internal Error:  invalid route string []"},
        {"0 0 0 0 0 0 1 2", "Tried to set the Adapter Number at Level 255 in Route String. Highest Level is 6."},
        {"0 0 0 0 0 0 64",
         "Tried to set Route String Level 0 to Invalid Adapter Number 64 (Max Adapter Number is 63)"},
        {"0 0 0 0 0 0 256",
         "Tried to set Route String Level 0 to Invalid Adapter Number 256 (Max Adapter Number is 63)"},
    };
    for (BadText const& c : cases)
        EXPECT_EQ(ThrownText([&] { RouteString{c.text}; }), c.message) << c.text;
    // This number does not fit the integer conversion, so a standard exception comes out before
    // the range check on adapter numbers.
    EXPECT_THROW(RouteString("0 0 0 0 0 0 99999999999"), std::out_of_range);
    EXPECT_EQ(ThrownText([] { RouteString{static_cast<char const*>(nullptr)}; }),
              "Internal Error: Tried to initialize Route String with null string.");
}

TEST(RouteStringTest, LoadedBytesAreCheckedButKept)
{
    RouteString route;
    // 0x40 in byte 5 is level 2 with adapter number 64, one above the limit. The 0xFF in byte 0 is
    // not checked as an adapter number.
    const std::array<std::uint8_t, 8> bytes{0xFF, 0, 0, 0, 0, 0x40, 0, 1};
    EXPECT_EQ(ThrownText([&] { route.SetBuffer(bytes.data(), 8, false); }),
              "Invalid Adapter Number 64 found in Route String (Greater than 63)");
    // The bytes are stored even though the call throws, so a caller that catches the error still
    // holds the bad route.
    EXPECT_EQ(ImageOf(route), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

    const std::array<std::uint8_t, 8> cmOnly{0xFF, 0, 0, 0, 0, 0, 0, 1};
    route.SetBuffer(cmOnly.data(), 8, false);
    EXPECT_TRUE(route.CMBit());

    EXPECT_EQ(ThrownText([&] { route.SetBuffer(bytes.data(), 7, false); }),
              "Internal Error: Buffer is not big enough to contain a Route String (Got Buffer of 7 bytes, Need 8 bytes "
              "to store a Route String).");
    EXPECT_EQ(ThrownText([&] { route.SetBuffer(nullptr, 8, false); }),
              "Internal Error: Tried to set Route String buffer with null data.");
}

TEST(RouteStringTest, HostOrderWordsAreReversedIntoWireOrder)
{
    // Each word is written high byte first: 0x00000102 becomes 0, 0, 1, 2 in bytes 4 to 7. The 1
    // in the first word lands in byte 3, which is level 4.
    const std::array<std::uint32_t, 2> words{0x00000001, 0x00000102};
    const RouteString route(words.data(), 8, true);
    EXPECT_EQ(ImageOf(route), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 1, 2}));
    EXPECT_EQ(route.AdapterNumber(0), 2);
    EXPECT_EQ(route.AdapterNumber(1), 1);
    EXPECT_EQ(route.AdapterNumber(4), 1);
}

TEST(RouteStringTest, SetAdapterNumberChecksLevelBeforeNumber)
{
    RouteString route;
    // Both arguments are out of range here, and the message shows that the level is tested first.
    EXPECT_EQ(ThrownText([&] { route.SetAdapterNumber(7, 200); }),
              "Tried to set the Adapter Number at Level 7 in Route String. Highest Level is 6.");
    route.SetAdapterNumber(6, 63);
    EXPECT_EQ(route.AdapterNumber(6), 63);
    EXPECT_EQ(ThrownText([&] { route.SetAdapterNumber(0, 64); }),
              "Tried to set Route String Level 0 to Invalid Adapter Number 64 (Max Adapter Number is 63)");
    // Unlike SetBuffer, a refused SetAdapterNumber leaves the old value in place.
    EXPECT_EQ(route.AdapterNumber(0), 0);
}

TEST(RouteStringTest, WordAccessStaysInsideTheEightBytes)
{
    RouteString route(1, 2, 0, 0, 0, 0, 0);
    // Word 1 is bytes 4 to 7, here 0, 0, 2, 1. Reading and writing use the same byte order, so the
    // copy in word 0 has the same bytes.
    route.UpdateBuffer(route.GetBuffer(1), 0);
    EXPECT_EQ(ImageOf(route), (std::vector<std::uint8_t>{0, 0, 2, 1, 0, 0, 2, 1}));
    // Word 2 would start at byte 8, just past the image.
    EXPECT_THROW(route.GetBuffer(2), ZelRunTimeException);
    EXPECT_THROW(route.UpdateBuffer(0, 2), ZelRunTimeException);
}

} // namespace
