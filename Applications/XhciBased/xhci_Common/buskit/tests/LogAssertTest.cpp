/*
 * Checks how a numbered assertion is logged: which status bits survive and how its table row is
 * turned into text. Both tests clear the recorded entries, log once and inspect the single entry
 * left.
 */
#include "BuskitTestSupport.h"
#include "buskit/LogAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows line up by index with kTexts, so both tables must stay in the same order.
const ZelAssertionNumbers kNumbers[] = {
    {{"USB4", "1", "7", "1"}},
    {{"USB", "9", "4", "14", "1", "2", "3", "4", "5", "6"}},
    {{"HUB3"}},
    {{"USB3", "10", "1"}},
};
const char* const kTexts[] = {
    "The router shall answer.",
    "Deep requirement.",
    "Tag only.",
    "Two parts.",
};

struct StatusCase {
    TEST_STATUS given;
    TEST_STATUS logged;
};

TEST_F(BuskitTest, LogAssertKeepsOnlyVerdictBits)
{
    // Bits outside 0xC8000000 are dropped. When nothing remains, as with 0x20000000, the result is
    // 0x80000000.
    const StatusCase cases[] = {
        {0x80000000u, 0x80000000u}, {0x48000000u, 0x48000000u}, {0x20000000u, 0x80000000u},
        {0x10000000u, 0x80000000u}, {0x00000000u, 0x80000000u}, {0xFFFFFFFFu, 0xC8000000u},
        {0x08000000u, 0x08000000u},
    };
    for (const auto& c : cases) {
        ClearEntries();
        LogAssert(c.given, 0, kNumbers, kTexts);
        ASSERT_EQ(Entries().size(), 1u);
        EXPECT_EQ(Entries()[0].status, c.logged) << std::hex << c.given;
    }
}

struct RowCase {
    unsigned index;
    const char* line;
};

TEST_F(BuskitTest, LogAssertPrintsEveryPartOfTheRow)
{
    // The first part is followed by a colon and the others are joined with dots. A row with one
    // part gets no colon.
    const RowCase cases[] = {
        {0, "(USB4: 1.7.1) The router shall answer."},
        {1, "(USB: 9.4.14.1.2.3.4.5.6) Deep requirement."},
        {2, "(HUB3) Tag only."},
        {3, "(USB3: 10.1) Two parts."},
    };
    for (const auto& c : cases) {
        ClearEntries();
        LogAssert(TEST_STATUS_FAIL, c.index, kNumbers, kTexts);
        ASSERT_EQ(Entries().size(), 1u);
        EXPECT_EQ(Entries()[0].text, c.line);
    }
}

} // namespace
