// The map from verification-script result names to requirement rows.
#include "fabrictests/core/VSEResultMap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string NumberOfRow(EUSB4_Assertions row)
{
    std::string number;
    const ZelAssertionNumbers& parts = USB4_ASSERTION_NUMBERS[row];
    for (std::size_t level = 1; level < std::size(parts.m_Parts) && parts.m_Parts[level] != nullptr; ++level)
        number += (number.empty() ? "" : "_") + std::string(parts.m_Parts[level]);
    return number;
}

} // namespace

TEST(VSEResultMap, HoldsEveryResultName)
{
    EXPECT_EQ(VerificationResultMap().size(), 140u);
}

TEST(VSEResultMap, NamesMapToTheirRequirementRows)
{
    const VSEResultMap& map = VerificationResultMap();
    EXPECT_EQ(map.at(CSafeString("5_1_2_1_1")), 608u);
    EXPECT_EQ(map.at(CSafeString("5_1_2_2")), 607u);
    EXPECT_EQ(map.at(CSafeString("13_8_1_1_3")), 3155u);
    EXPECT_NO_THROW(map.at(CSafeString("11_1")));
    EXPECT_NO_THROW(map.at(CSafeString("11_2_1_2_1")));
    EXPECT_NO_THROW(map.at(CSafeString("11_2_1_2_2")));
}

// Each entry's row carries exactly the key's number, and no other row does.
TEST(VSEResultMap, EveryEntryNamesTheOneRowWithItsNumber)
{
    for (const auto& [name, row] : VerificationResultMap()) {
        EXPECT_EQ(NumberOfRow(row), name.get());
        int rowsWithNumber = 0;
        for (std::uint32_t other = 0; other < USB4_ASSERTION_COUNT; ++other)
            rowsWithNumber += NumberOfRow(static_cast<EUSB4_Assertions>(other)) == name.get();
        EXPECT_EQ(rowsWithNumber, 1) << name.get();
    }
}

TEST(VSEResultMap, KeysAreExactTexts)
{
    const VSEResultMap& map = VerificationResultMap();
    for (const char* text : {"5_1_2_1", "5.1.2.1.1", "5_1_2_1_1 ", " 5_1_2_1_1", "", "USB4_5_1_2_1_1"})
        EXPECT_THROW(map.at(CSafeString(text)), std::out_of_range) << '"' << text << '"';
}
