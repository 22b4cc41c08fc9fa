#include <gtest/gtest.h>

#include <string>

#include "conformkit/state/CustomConfiguration.h"
#include "conformkit/startup/TestSuiteFilters.h"

namespace
{
std::string TestSuiteFiltersStr(const CSafeString& text)
{
    return std::string(text.get(), text.size());
}

struct DefaultCase
{
    const char* label;
    bool addDefault;
    const char* defaultLabel; // null: an invalid view
    const char* expectedLabel; // null: no filter
};

class DefaultFilter : public ::testing::TestWithParam<DefaultCase>
{
};

TEST_P(DefaultFilter, IsFirstUnrestrictedAndHiding)
{
    const DefaultCase& c = GetParam();
    CTestSuiteFilters filters(c.addDefault, basic_sv_wrapper<char>(c.defaultLabel));
    if (!c.expectedLabel) {
        EXPECT_TRUE(filters.Empty());
        EXPECT_EQ(filters.Filter(0), nullptr);
        return;
    }
    ASSERT_EQ(filters.Filters().size(), 1u);
    const CFilter* first = filters.Filter(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TestSuiteFiltersStr(first->Label()), c.expectedLabel);
    EXPECT_TRUE(first->Unrestricted());
    EXPECT_TRUE(first->Empty());
    EXPECT_TRUE(first->HideUnfiltered());
}

INSTANTIATE_TEST_SUITE_P(Filters, DefaultFilter,
                         ::testing::Values(DefaultCase{"emptyLabel", true, "", "<All Test Suites>"},
                                           DefaultCase{"invalidLabel", true, nullptr, "<All Test Suites>"},
                                           DefaultCase{"namedLabel", true, "Default", "<Default>"},
                                           DefaultCase{"noDefault", false, "Default", nullptr},
                                           DefaultCase{"noDefaultNoLabel", false, nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Filters, AddedFiltersKeepOrderAndCategories)
{
    CTestSuiteFilters filters(true, "Everything");
    filters.AddFilter(CSafeString("Hosts"), {CSafeString("host"), CSafeString("hub")}, false);
    filters.AddFilter(CSafeString("Open"), {}, true);

    ASSERT_EQ(filters.Filters().size(), 3u);
    const CFilter* hosts = filters.Filter(1);
    ASSERT_NE(hosts, nullptr);
    EXPECT_EQ(TestSuiteFiltersStr(hosts->Label()), "Hosts");
    ASSERT_EQ(hosts->Categories().size(), 2u);
    EXPECT_EQ(TestSuiteFiltersStr(hosts->Categories()[1]), "hub");
    EXPECT_FALSE(hosts->Unrestricted());
    EXPECT_FALSE(hosts->HideUnfiltered());
    EXPECT_TRUE(filters.Filter(2)->Unrestricted());
}

struct LookupCase
{
    const char* label;
    std::size_t index;
    bool found;
};

class FilterLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(FilterLookup, IndexesPastTheEndGiveNull)
{
    CTestSuiteFilters filters(true, "");
    filters.AddFilter(CSafeString("Second"), {CSafeString("x")}, true);
    EXPECT_EQ(filters.Filter(GetParam().index) != nullptr, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterLookup,
                         ::testing::Values(LookupCase{"first", 0, true}, LookupCase{"last", 1, true},
                                           LookupCase{"count", 2, false},
                                           LookupCase{"noCurrentFilter", static_cast<std::size_t>(-1), false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Filters, CustomConfigurationBuildsItsListInPlace)
{
    ZelCustomConfiguration configuration(true, "");
    configuration.TestSuiteFilters().AddFilter(CSafeString("Hubs"), {CSafeString("hub")}, false);
    ASSERT_EQ(configuration.TestSuiteFilters().Filters().size(), 2u);
    EXPECT_EQ(TestSuiteFiltersStr(configuration.TestSuiteFilters().Filter(0)->Label()), "<All Test Suites>");
}
} // namespace
