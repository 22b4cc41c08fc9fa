#include "BuskitTestSupport.h"
#include "DescriptorFixtures.h"
#include "buskit/DescriptorLog.h"
#include "groundwork/FormattedString.h"
#include "buskit/UsbHelper.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

class DescriptorDump : public BuskitTest {
protected:
    void SetUp() override
    {
        BuskitTest::SetUp();
        InitUsbHelper(nullptr);
    }
};

struct DumpCase {
    const char* name;
    Bytes bytes;
    bool comment;
    const char* text;
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class DumpText : public DescriptorDump, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpText, Golden)
{
    Bytes bytes = GetParam().bytes;
    EXPECT_EQ(*RangeOf(bytes).OutputString(GetParam().comment), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, DumpText,
    ::testing::Values(
        DumpCase{"Empty", {}, true, ""},
        DumpCase{"CommentForm", Join({Config(), Interface(0, 0, 0x0E, 0x02), {0x05, 0x24, 0x01, 0x00, 0x00}}), true,
                 "/*    0h */  0x09, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, // Configuration\n"
                 "/*    9h */  0x09, 0x04, 0x00, 0x00, 0x01, 0x0E, 0x02, 0x00, 0x00, // Interface: Num=0, Alt=0 (Video "
                 "Streaming)\n"
                 "/*   12h */  0x05, 0x24, 0x01, 0x00, 0x00, // UVC Streaming Interface: Input Header"},
        DumpCase{"PlainForm", Join({Config(), Endpoint(0x81, 0x03, 0x0040, 4)}), false,
                 "   0h:  09 02 00 00 01 01 00 80 32 : Configuration\n"
                 "   9h:  07 05 81 03 40 00 04 : Interrupt Endpoint: Address=0x81 (IN), wMaxPacketSize=64 (0x0040), "
                 "bInterval=4 (0x04)"},
        DumpCase{"IncompleteTailIsPlainInEitherForm", LastDescriptorTooLong(), true,
                 "/*    0h */  0x09, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, // Configuration\n"
                 "/*    9h */  09 04 00 00 01 (incomplete)"},
        DumpCase{"ZeroLengthStopsTheListing", ZeroLengthInMiddle(), false,
                 "   0h:  09 02 00 00 01 01 00 80 32 : Configuration\n"
                 "   9h:  00 04 00 00 00 0e 01 00 00 07 05 81 03 40 00 04 (incomplete)"},
        DumpCase{"OneByteDescriptorIsLabelledShort", Join({Config(), {0x01}}), false,
                 "   0h:  09 02 00 00 01 01 00 80 32 : Configuration\n"
                 "   9h:  01 : <SHORT DESCRIPTOR: bLength=1>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorDump, FourDigitOffsetFillsTheColumns)
{
    // 0x1234 bytes of 2-byte vendor descriptors, then a configuration descriptor.
    Bytes bytes;
    for (int i = 0; i < 0x1234 / 2; ++i)
        bytes.insert(bytes.end(), {0x02, 0xFF});
    bytes.insert(bytes.end(), {0x02, 0x02});
    const auto text = RangeOf(bytes).OutputString(false);
    EXPECT_NE(text->find("\n1234h:  02 02 : Configuration"), std::string::npos);
}

TEST_F(DescriptorDump, DumpNeedsAUsbHelper)
{
    CAppState::RemoveHelper();
    Bytes bytes = Config();
    EXPECT_THROW(RangeOf(bytes).OutputString(true), std::exception);
}

TEST_F(DescriptorDump, LabelsCarryTheIndentOfFormattedText)
{
    Bytes bytes = Interface(1, 0, 0x03);
    const CIndentScope indent;
    const std::string text = *RangeOf(bytes).OutputString(false);
    EXPECT_EQ(text.rfind("     0h:  ", 0), 0u) << text;
    const std::string label = " :   Interface: Num=1, Alt=0 (HID)";
    ASSERT_GE(text.size(), label.size());
    EXPECT_EQ(text.substr(text.size() - label.size()), label);
}

TEST_F(DescriptorDump, LogWritesTitleThenListing)
{
    Bytes bytes = Config();
    ZelHelper_LogDescriptor(RangeOf(bytes), "Device Descriptor");
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Entries()[0].text, "\n// Device Descriptor:");
    ASSERT_TRUE(Entries()[0].format.has_value());
    EXPECT_EQ(Entries()[0].format->m_Color, (ZelColor{0, 0, 255, 255}));
    EXPECT_TRUE(Entries()[0].format->m_HasColor);
    EXPECT_EQ(Entries()[0].format->m_FontWeight, 700);
    EXPECT_EQ(Entries()[1].text, "/*    0h */  0x09, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, // Configuration");
    EXPECT_EQ(Entries()[1].status, TEST_STATUS_PASS);
}

TEST_F(DescriptorDump, LogWithoutTitleWritesOnlyTheListing)
{
    Bytes bytes = Config();
    ZelHelper_LogDescriptor(RangeOf(bytes), "");
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_FALSE(Entries()[0].format.has_value());
}

} // namespace
