#include "fabricsvc/requirements/USB4Requirements.h"

#include "FabricTestSupport.h"

#include <set>
#include <string>

namespace {

// "1.7.1" from the row's parts.
std::string NumberOf(std::uint32_t row)
{
    std::string number;
    for (int k = 1; k < 10 && USB4_ASSERTION_NUMBERS[row].m_Parts[k] != nullptr; ++k)
        number += (k == 1 ? "" : ".") + std::string(USB4_ASSERTION_NUMBERS[row].m_Parts[k]);
    return number;
}

TEST(RequirementTableTest, TellingRows)
{
    EXPECT_EQ(NumberOf(0), "1.7.1");
    EXPECT_EQ(NumberOf(6), "4.1.1.1.1");
    EXPECT_EQ(NumberOf(1170), "8.2.1.1.1.1");
    EXPECT_EQ(NumberOf(3158), "TBT3.6.1");
    EXPECT_EQ(NumberOf(3159), "TBT3.7.1");
    // Rows the tests and the verification-result map name by index.
    EXPECT_EQ(NumberOf(41), "4.1.1.2.3.2.9");
    EXPECT_EQ(NumberOf(607), "5.1.2.2");
    EXPECT_EQ(NumberOf(608), "5.1.2.1.1");
    EXPECT_EQ(NumberOf(1113), "7.6.3.1");
    EXPECT_EQ(NumberOf(1373), "8.2.2.4.11");
    EXPECT_EQ(NumberOf(1569), "8.3.1.2.5.1");
    EXPECT_EQ(NumberOf(1734), "9.1.1.1");
    EXPECT_EQ(NumberOf(2699), "11.2.1.2.1");
    EXPECT_EQ(NumberOf(3155), "13.8.1.1.3");
}

TEST(RequirementTableTest, ChaptersStartWhereTheListSays)
{
    const struct
    {
        char const* chapter;
        std::uint32_t first;
    } starts[] = {{"1", 0},    {"4", 6},     {"5", 606},   {"6", 804},   {"7", 948},    {"8", 1114},
                  {"9", 1714}, {"10", 2032}, {"11", 2628}, {"12", 2735}, {"13", 2941}, {"TBT3", 3158}};
    for (auto const& start : starts) {
        EXPECT_STREQ(USB4_ASSERTION_NUMBERS[start.first].m_Parts[1], start.chapter);
        if (start.first > 0) {
            EXPECT_STRNE(USB4_ASSERTION_NUMBERS[start.first - 1].m_Parts[1], start.chapter);
        }
    }
}

TEST(RequirementTableTest, EveryRowIsAWellFormedKey)
{
    std::set<std::string> numbers;
    for (std::uint32_t row = 0; row < USB4_ASSERTION_COUNT; ++row) {
        ZelAssertionNumbers const& parts = USB4_ASSERTION_NUMBERS[row];
        ASSERT_STREQ(parts.m_Parts[0], "USB4") << row;
        int count = 0;
        while (count < 9 && parts.m_Parts[count + 1] != nullptr)
            ++count;
        for (int k = count + 1; k < 10; ++k)
            ASSERT_EQ(parts.m_Parts[k], nullptr) << row;
        ASSERT_GE(count, 2) << row;
        ASSERT_LE(count, 7) << row;
        ASSERT_NE(USB4_ASSERTION_STRINGS[row], nullptr) << row;
        ASSERT_TRUE(numbers.insert(NumberOf(row)).second) << "twice: " << NumberOf(row);
    }
}

TEST(RequirementTableTest, TextsAreTheQuotedSentenceOrTheNeutralOne)
{
    EXPECT_STREQ(USB4_ASSERTION_STRINGS[6],
                 "A Sideband Channel shall encode all transmitted Symbols using the 10-bit Start/Stop encoding scheme "
                 "as follows: A Start bit (logical 0b), Eight bits of payload, and A Stop bit (logical 1b).");
    EXPECT_STREQ(USB4_ASSERTION_STRINGS[1373],
                 "A Router shall set the Pending bit to 0b after it finishes the SB Register Space read/write.");
    EXPECT_STREQ(USB4_ASSERTION_STRINGS[3159],
                 "A Device Router shall not contain any of the following values in the Product ID field in Router "
                 "Configuration Space: 0x1500-0x15FF; 0x0B26");
    EXPECT_STREQ(USB4_ASSERTION_STRINGS[0], "USB4 Specification requirement 1.7.1.");
    EXPECT_STREQ(USB4_ASSERTION_STRINGS[1170], "USB4 Specification requirement 8.2.1.1.1.1.");
}

class RequirementLogTest : public LoggingTest
{
};

TEST_F(RequirementLogTest, LoggedFormCarriesNumberAndText)
{
    LogAssert(TEST_STATUS_FAIL, 6, USB4_ASSERTION_NUMBERS.data(), USB4_ASSERTION_STRINGS.data());
    LogAssert(TEST_STATUS_PASS, 3159, USB4_ASSERTION_NUMBERS.data(), USB4_ASSERTION_STRINGS.data());
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].text,
              "(USB4: 4.1.1.1.1) A Sideband Channel shall encode all transmitted Symbols using the 10-bit Start/Stop "
              "encoding scheme as follows: A Start bit (logical 0b), Eight bits of payload, and A Stop bit (logical "
              "1b).");
    EXPECT_EQ(Lines()[1].text,
              "(USB4: TBT3.7.1) A Device Router shall not contain any of the following values in the Product ID "
              "field in Router Configuration Space: 0x1500-0x15FF; 0x0B26");
    // A status without a verdict is logged as a failure.
    EXPECT_EQ(Lines()[1].status, TEST_STATUS_FAIL);
}

} // namespace
