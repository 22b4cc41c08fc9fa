#include "BuskitTestSupport.h"
#include "buskit/ReturnCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DetailCase {
    const char* name;
    RETURN_CODE code;
    const char* defaultText;
    const char* text;
    const char* logged; // the information line, or null when nothing is logged
};

void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class StatusDetail : public BuskitTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(StatusDetail, TextOfCode)
{
    EXPECT_STREQ(GetStatusDetail(GetParam().code, GetParam().defaultText), GetParam().text);
    if (GetParam().logged == nullptr) {
        EXPECT_TRUE(Entries().empty());
    } else {
        ASSERT_EQ(Entries().size(), 1u);
        EXPECT_EQ(Entries()[0].text, GetParam().logged);
        EXPECT_EQ(Entries()[0].status, TEST_STATUS_PASS);
        ASSERT_TRUE(Entries()[0].format.has_value());
        EXPECT_EQ(Entries()[0].format->m_FontWeight, 700);
        EXPECT_EQ(Entries()[0].format->m_Color, (ZelColor{255, 0, 0, 255}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StatusDetail,
    ::testing::Values(
        DetailCase{"Success", 0x00000000u, nullptr, "Success", nullptr},
        DetailCase{"SuccessLowBits", 0x3FFFFFFFu, nullptr, "Success", nullptr},
        DetailCase{"SuccessWithWarning", 0x40000000u, nullptr, "Success (with warning)", nullptr},
        DetailCase{"SuccessWithWarningAllBits", 0x7FFFFFFFu, "<unknown status>", "Success (with warning)", nullptr},
        DetailCase{"OperationFailed", 0x80000000u, nullptr, "Operation failed", nullptr},
        DetailCase{"UpperBitsIgnored", 0xFF000000u, nullptr, "Operation failed", nullptr},
        DetailCase{"TransferErrorWithUpperBits", 0x85004001u, nullptr, "Transfer error", nullptr},
        DetailCase{"RegistryText", 0x80001008u, nullptr, "Internal error: a Windows registry operation failed.", nullptr},
        DetailCase{"EvaluateContextQuoted", 0x8000700Au, nullptr,
                   "Error performing \"Evaluate Context\" to change device parameters", nullptr},
        DetailCase{"DeviceNotFoundTwoBlanks", 0x80007009u, nullptr,
                   "A device was not found.  Check that device is plugged into correct port", nullptr},
        DetailCase{"FourthHandshakeReadsThird", 0x80006003u, nullptr, "Handshake 3 failed", nullptr},
        DetailCase{"LastInternal", 0x80008016u, nullptr, "Incorrect driver version", nullptr},
        DetailCase{"GapWithDefault", 0x80004003u, "<unknown status>", "<unknown status>", nullptr},
        DetailCase{"GapWithNullDefault", 0x80004003u, nullptr, "",
                   "No status text discovered for status: 0x80004003"},
        DetailCase{"GapWithEmptyDefault", 0x80008000u, "", "", "No status text discovered for status: 0x80008000"},
        DetailCase{"GapLogsCodeAsPassed", 0xC0001007u, nullptr, "",
                   "No status text discovered for status: 0xC0001007"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, PrintErrorDetailLogsTextAndFullStopUnderStatus)
{
    EXPECT_TRUE(PrintErrorDetail(0x80004008u, TEST_STATUS_FAIL));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "Stall error.");
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_FAIL);
}

TEST_F(BuskitTest, PrintErrorDetailOfCodeWithoutTextWritesOnlyTheInformationLine)
{
    EXPECT_TRUE(PrintErrorDetail(0x8000400Eu, TEST_STATUS_FAIL));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "No status text discovered for status: 0x8000400E");
}

} // namespace
