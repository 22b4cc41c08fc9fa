#include <string>

#include <gtest/gtest.h>

#include "AppStateHarness.h"
#include "conformkit/startup/HostInfo.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextHelpers.h"

using namespace conformtest;

namespace {

TEST(TextHelpers, DurationsInWords)
{
    struct {
        long seconds;
        char const* text;
    } const rows[] = {
        {0, "< 1 second"},
        {1, "1 second.\n"},
        {45, "45 seconds.\n"},
        {59, "59 seconds.\n"},
        {60, "60 seconds (1 minute, 0 seconds).\n"},
        {3599, "3599 seconds (59 minutes, 59 seconds).\n"},
        {3725, "3725 seconds (1 hour, 2 minutes, 5 seconds).\n"},
        {86400, "86400 seconds (1 day, 0 hours, 0 minutes, 0 seconds).\n"},
        {90061, "90061 seconds (1 day, 1 hour, 1 minute, 1 second).\n"},
    };
    for (auto const& row : rows)
        EXPECT_EQ(MakeUserFriendlyDurationString(row.seconds), CSafeString(row.text)) << row.seconds;
}

TEST(TextHelpers, NegativeDurationIsLoggedAsAnError)
{
    AppStateHarness harness;
    EXPECT_EQ(MakeUserFriendlyDurationString(-5), CSafeString("< 1 second"));
    EXPECT_NE(harness.outputter.AllText().find("INTERNAL ERROR:  negative duration -5: stop time precedes start time."),
              std::string::npos);
}

TEST(TextHelpers, SanitizeHtmlReplacesFourCharacters)
{
    struct {
        char const* in;
        char const* out;
    } const rows[] = {{"plain", "plain"}, {"<&>\"", "&lt;&amp;&gt;&quot;"}, {"it's", "it's"}, {"", ""}, {"\xC3\xA9<", "\xC3\xA9&lt;"}};
    for (auto const& row : rows)
        EXPECT_EQ(SanitizeHTML(row.in), CSafeString(row.out)) << row.in;
    EXPECT_EQ(SanitizeHTML(basic_sv_wrapper<char>()), CSafeString(""));
}

TEST(TextHelpers, RichTextAndBulletsWithoutAPromptObject)
{
    EXPECT_EQ(RichText("a<b", true), CSafeString("a<b"));
    EXPECT_EQ(RichText(ZelLogger::m_sBadFormat, "x", false), CSafeString("x"));
    EXPECT_EQ(BulletList({"one", "two", "three"}, CFormatInfo()), CSafeString("one\n * two\n * three"));
    EXPECT_EQ(BulletList({}, CFormatInfo()), CSafeString(""));
}

TEST(TextHelpers, LevelNames)
{
    struct {
        int level;
        char const* name;
    } const rows[] = {{0, "Quiet"}, {3, "Normal"}, {6, "Diagnostic"}, {7, "Diagnostic"}, {254, "Diagnostic"}, {255, "Internal"}};
    for (auto const& row : rows)
        EXPECT_EQ(GetLogLevelName(static_cast<ELogLevel>(row.level)), CSafeString(row.name)) << row.level;
}

struct SOsCase {
    char const* name;
    SOSFacts facts;
    std::vector<std::string> lines;
};

void PrintTo(SOsCase const& row, std::ostream* out) { *out << row.name; }

class OperatingSystemCheck : public ::testing::TestWithParam<SOsCase>
{
};

TEST_P(OperatingSystemCheck, WritesTheLinesOfTheTable)
{
    SOsCase const& row = GetParam();
    AppStateHarness harness;
    harness.outputter.AllText();
    Common_DisplayOSVersionInfo(ZelLogger::m_sDefaultInfoFormat, ZelLogger::m_sBadFormat, row.facts);
    std::vector<std::string> lines = harness.outputter.Lines();
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], row.lines[i] + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OperatingSystemCheck,
    ::testing::Values(
        SOsCase{"Verified", {"ubuntu", "24.04", "linux", "6.8.0-45-generic"}, {"ubuntu 24.04 - 64-bit (version 6.8.0-45-generic)"}},
        SOsCase{"PointRelease", {"ubuntu", "24.04.1", "linux", "6.8"}, {"ubuntu 24.04.1 - 64-bit (version 6.8)"}},
        SOsCase{"Older",
                {"ubuntu", "22.04", "linux", "5.15"},
                {"Unsupported version of Ubuntu (current: 22.04, required: 24.04)", "ubuntu 22.04 - 64-bit (version 5.15)",
                 "Tarnwick is not supported on this platform."}},
        SOsCase{"Newer",
                {"ubuntu", "24.10", "linux", "6.11"},
                {"Installed Ubuntu version is newer than the verified version. Stability issues can occur (current: 24.10, "
                 "verified: 24.04)",
                 "ubuntu 24.10 - 64-bit (version 6.11)"}},
        SOsCase{"NoSeparator",
                {"ubuntu", "24", "linux", "6.8"},
                {"Unknown version of Ubuntu (current: 24, required: 24.4)", "ubuntu 24 - 64-bit (version 6.8)",
                 "Tarnwick is not supported on this platform."}},
        SOsCase{"UnknownRelease",
                {"ubuntu", "unknown", "linux", "6.8"},
                {"Unknown version of Ubuntu (current: unknown, required: 24.4)", "ubuntu - 64-bit (version 6.8)",
                 "Tarnwick is not supported on this platform."}},
        SOsCase{"Debian",
                {"debian", "12", "linux", "6.1"},
                {"Unknown Linux distribution installed. Stability issues can occur.(current: debian, verified: ubuntu)",
                 "debian 12 - 64-bit (version 6.1)"}},
        SOsCase{"NotLinux", {"macos", "14.0", "darwin", "23.0"}, {"macos 14.0 - 64-bit (version 23.0)"}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(HostNames, ArchitectureAndNames)
{
    EXPECT_EQ(DiscoverArchitectureType(), ArchitectureX64);
    EXPECT_STREQ(ArchitectureLabel(ArchitectureX64), "x64");
    EXPECT_STREQ(ArchitectureLabel(ArchitectureARM64), "ARM64");
    EXPECT_STREQ(ArchitectureLabel(static_cast<EArchitectureType>(0)), "<unknown>");
    EXPECT_FALSE(RetrieveComputerName().empty());
    EXPECT_FALSE(RetrieveUserName().empty());
}

} // namespace
