// The link-mode vocabulary: the texts of Setup's text functions and of the
// value-to-text tables, where the same number means different things.
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupAdapter.h"

#include <gtest/gtest.h>

using namespace SetupAdapter;

namespace {

// Pins the texts for link speeds, widths, asymmetry and RS-FEC in two places: the static text
// functions of Setup and the lookup tables of Names. Value turns a plain number into an
// enumeration, so a test can show that one number reads differently by type and can pass numbers
// that have no name. The functions answer such a number with an "unknown" text, whereas the tables
// give an empty one and grow.
template <typename E>
E Value(unsigned int value)
{
    return static_cast<E>(value);
}

} // namespace

TEST(LinkModeNames, SetupTextFunctions)
{
    struct Case
    {
        const char* function;
        const char* text;
        const char* expected;
    };
    // Supported and current speeds use one value per speed: 8 for Gen 2, 4 for Gen 3, 2 for Gen 4.
    // A target adds the slower speeds to its own, so Gen 3 is 8 + 4 = 12 and Gen 4 is 8 + 4 + 2 =
    // 14. That is why 12 is unknown as a supported speed and 4 is unknown as a target.
    const Case cases[] = {
        {"supported 8", Setup::supportedLinkSpeedString(Value<SupportedLinkSpeed>(8)), "Gen 2"},
        {"supported 4", Setup::supportedLinkSpeedString(Value<SupportedLinkSpeed>(4)), "Gen 3"},
        {"supported 2", Setup::supportedLinkSpeedString(Value<SupportedLinkSpeed>(2)), "Gen 4"},
        {"supported 12", Setup::supportedLinkSpeedString(Value<SupportedLinkSpeed>(12)), "unknown link speed"},
        {"target 8", Setup::targetLinkSpeedString(Value<TargetLinkSpeed>(8)), "Gen 2"},
        {"target 12", Setup::targetLinkSpeedString(Value<TargetLinkSpeed>(12)), "Gen 3"},
        {"target 14", Setup::targetLinkSpeedString(Value<TargetLinkSpeed>(14)), "Gen 4"},
        {"target 255", Setup::targetLinkSpeedString(Value<TargetLinkSpeed>(255)), "unknown link speed"},
        {"target 4", Setup::targetLinkSpeedString(Value<TargetLinkSpeed>(4)), "unknown link speed"},
        {"current 8", Setup::currentLinkSpeedString(Value<CurrentLinkSpeed>(8)), "Gen 2"},
        {"current 4", Setup::currentLinkSpeedString(Value<CurrentLinkSpeed>(4)), "Gen 3"},
        {"current 2", Setup::currentLinkSpeedString(Value<CurrentLinkSpeed>(2)), "Gen 4"},
        {"current 14", Setup::currentLinkSpeedString(Value<CurrentLinkSpeed>(14)), "unknown link speed"},
        {"supported width 1", Setup::supportedLinkWidthString(Value<SupportedLinkWidth>(1)), "x1"},
        {"supported width 2", Setup::supportedLinkWidthString(Value<SupportedLinkWidth>(2)), "x2"},
        {"supported width 3", Setup::supportedLinkWidthString(Value<SupportedLinkWidth>(3)), "unknown link width"},
        {"target width 1", Setup::targetLinkWidthString(Value<TargetLinkWidth>(1)), "x1"},
        {"target width 3", Setup::targetLinkWidthString(Value<TargetLinkWidth>(3)), "x2"},
        {"target width 2", Setup::targetLinkWidthString(Value<TargetLinkWidth>(2)), "unknown link width"},
        {"current width 1", Setup::currentLinkWidthString(Value<CurrentLinkWidth>(1)), "x1"},
        {"current width 2", Setup::currentLinkWidthString(Value<CurrentLinkWidth>(2)), "x2"},
        {"current width 4", Setup::currentLinkWidthString(Value<CurrentLinkWidth>(4)), "unknown link width"},
        {"current width 8", Setup::currentLinkWidthString(Value<CurrentLinkWidth>(8)), "unknown link width"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, c.expected) << c.function;
}

TEST(LinkModeNames, TablesHoldExactlyTheirPairs)
{
    // The sizes are checked before any lookup, because looking up a missing value adds an entry
    // and would change the count.
    Names names;
    EXPECT_EQ(names.m_targetLinkSpeedNames.size(), 4u);
    EXPECT_EQ(names.m_currentLinkSpeedNames.size(), 3u);
    EXPECT_EQ(names.m_supportedLinkSpeedNames.size(), 3u);
    EXPECT_EQ(names.m_targetLinkWidthNames.size(), 2u);
    EXPECT_EQ(names.m_targetAsymmetricLinkNames.size(), 4u);
    // Two more than currentLinkWidthString can name: the table also holds the asymmetric widths 3
    // Tx and 3 Rx.
    EXPECT_EQ(names.m_currentLinkWidthNames.size(), 4u);
    EXPECT_EQ(names.m_supportedLinkWidthNames.size(), 2u);
    EXPECT_EQ(names.m_supportedAsymmetricLinkNames.size(), 2u);
    EXPECT_EQ(names.m_rsfecModeNames.size(), 3u);

    EXPECT_STREQ(names.m_targetLinkSpeedNames[TARGET_SPEED_MAX_GEN].get(), "Max Gen");
    EXPECT_STREQ(names.m_targetLinkSpeedNames[TARGET_SPEED_GEN4].get(), "Gen 4");
    EXPECT_STREQ(names.m_currentLinkWidthNames[CURRENT_WIDTH_3TX].get(), "3 Tx");
    EXPECT_STREQ(names.m_currentLinkWidthNames[CURRENT_WIDTH_3RX].get(), "3 Rx");
    EXPECT_STREQ(names.m_rsfecModeNames[RSFEC_UNTOUCHED].get(), "Untouched");
    EXPECT_STREQ(names.m_rsfecModeNames[RSFEC_OFF].get(), "OFF");
    EXPECT_STREQ(names.m_supportedAsymmetricLinkNames[SUPPORTED_ASYMMETRIC_3RX].get(), "3 Rx");
}

TEST(LinkModeNames, OneNumberNamesDifferentThingsPerEnumeration)
{
    Names names;
    EXPECT_STREQ(names.m_currentLinkSpeedNames[Value<CurrentLinkSpeed>(4)].get(), "Gen 3");
    EXPECT_STREQ(names.m_supportedLinkSpeedNames[Value<SupportedLinkSpeed>(4)].get(), "Gen 3");
    EXPECT_STREQ(names.m_currentLinkSpeedNames[Value<CurrentLinkSpeed>(2)].get(), "Gen 4");
    // 2 means Gen 4 as a current speed, 3 Rx as a target asymmetry and x2 as a current width. A
    // value must therefore be looked up in the table of its own enumeration.
    EXPECT_STREQ(names.m_targetAsymmetricLinkNames[Value<TargetAsymmetricLink>(2)].get(), "3 Rx");
    EXPECT_STREQ(names.m_currentLinkWidthNames[Value<CurrentLinkWidth>(2)].get(), "x2");
    EXPECT_STREQ(names.m_targetLinkWidthNames[Value<TargetLinkWidth>(3)].get(), "x2");
}

TEST(LinkModeNames, AValueWithoutANameReadsEmptyAndJoinsTheTable)
{
    Names names;
    // The lookup inserts an empty name for 9, so the table goes from 4 entries to 5. Code that
    // counts or walks a table after such a lookup sees the extra entry.
    EXPECT_STREQ(names.m_targetLinkSpeedNames[Value<TargetLinkSpeed>(9)].get(), "");
    EXPECT_EQ(names.m_targetLinkSpeedNames.size(), 5u);
}
