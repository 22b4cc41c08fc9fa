// The set-up vocabulary: classification, analyzer usage, roles and names of
// set-up types, checked against the lists the set-up types are described by.
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

// Beyond the last set-up type, to see values above 67 behave as unnamed ones.
constexpr std::uint32_t kValuesChecked = 80;

bool In(std::uint32_t value, std::initializer_list<std::uint32_t> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool Between(std::uint32_t value, std::uint32_t first, std::uint32_t last)
{
    return value >= first && value <= last;
}

SETUP_TYPE Type(std::uint32_t value)
{
    return static_cast<SETUP_TYPE>(value);
}

} // namespace

TEST(SetupTypes, ExerciserSetUpsAreExactlyTheListedOnes)
{
    for (std::uint32_t v = 0; v < kValuesChecked; ++v)
        EXPECT_EQ(isExerciserSetupType(Type(v)), In(v, {1, 6, 8, 10, 14, 16, 18, 21, 34, 36, 38, 42})) << v;
}

TEST(SetupTypes, AnalyzerUsageFollowsTheSetUpTypeAndIsNeverDirectConnect)
{
    for (std::uint32_t v = 0; v < kValuesChecked; ++v) {
        const AnalyzerUsageType expected = In(v, {1, 6, 10, 14, 16, 18, 21, 34, 36, 38, 42}) ? USAGE_EXERCISER
                                           : v == 11                                       ? USAGE_TWO_ANALYZERS
                                                                                           : USAGE_ANALYZER;
        EXPECT_EQ(GetAnalyzerUsageType(Type(v)), expected) << v;
    }
    // An exerciser set-up whose analyzer sits between the units.
    EXPECT_TRUE(isExerciserSetupType(EX_HUB_UFP2));
    EXPECT_EQ(GetAnalyzerUsageType(EX_HUB_UFP2), USAGE_ANALYZER);
}

TEST(SetupTypes, RouterUnderTestByRole)
{
    for (std::uint32_t v = 0; v < 200; ++v) {
        const SETUP_ROUTER_ROLE expected =
            Between(v, 5, 11) || Between(v, 50, 53)                                      ? ROLE_HUB_UUT
            : In(v, {13, 14, 57, 58, 67}) || Between(v, 60, 64)                         ? ROLE_DEVICE_UUT
                                                                                         : ROLE_HOST_UUT;
        EXPECT_EQ(getRouterRoleUnderTest(Type(v)), expected) << v;
    }
}

TEST(SetupTypes, PartnerOfTheRouterUnderTest)
{
    for (std::uint32_t v = 0; v < kValuesChecked; ++v) {
        const SETUP_ROUTER_ROLE expected =
            In(v, {1, 10})                                                    ? ROLE_EXERCISER_DOWNSTREAM
            : In(v, {5, 7, 8, 13, 50, 52, 57, 58, 67}) || Between(v, 60, 64) ? ROLE_HOST_COMPLIANT
            : In(v, {6, 14})                                                  ? ROLE_EXERCISER_UPSTREAM
                                                                              : ROLE_DEVICE_COMPLIANT;
        EXPECT_EQ(getRUTPartnerRole(Type(v)), expected) << v;
    }
}

TEST(SetupTypes, HubDFPSetUpsAreExactlyTheListedOnes)
{
    for (std::uint32_t v = 0; v < kValuesChecked; ++v)
        EXPECT_EQ(isHubDFPSetupType(Type(v)), In(v, {9, 10, 11, 20, 21, 37, 38, 51, 53, 54, 56})) << v;
}

TEST(SetupTypes, ClassificationsThatDoNotFollowFromTheNames)
{
    struct Case
    {
        SETUP_TYPE type;
        bool hostDfp, deviceUfp, hubUfp, hubDfp;
    };
    const Case cases[] = {
        {EX_HUB_DFP1, true, false, false, true},          // an exerciser hub DFP counts as host DFP too
        {AN_HUB_DFP2_TBT3, false, false, true, true},     // hub UFP and hub DFP at once
        {EX_HUB_DFP2_TBT3, false, false, true, true},
        {AN_HUB_UFP1_PCIE_01, false, false, false, false}, // none of the four
        {AN_HUB_DFP1_PCIE_01, false, false, false, false},
        {SD_DEVICE_UFP_TMU_15, false, true, true, false}, // device UFP and hub UFP
        {ID_DEVICE_UFP_TMU_17, false, true, true, false},
        {AN_DEV_UFP1_DPIN_01, false, true, false, false},
        {AN_HUB_UFP1_TBT3, false, false, true, false},
        {SETUP_FROM_HARDWARE, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHostDFPSetupType(c.type), c.hostDfp) << c.type;
        EXPECT_EQ(isDeviceUFPSetupType(c.type), c.deviceUfp) << c.type;
        EXPECT_EQ(isHubUFPSetupType(c.type), c.hubUfp) << c.type;
        EXPECT_EQ(isHubDFPSetupType(c.type), c.hubDfp) << c.type;
        EXPECT_EQ(isUFPSetupType(c.type), c.deviceUfp || c.hubUfp) << c.type;
        EXPECT_EQ(isDFPSetupType(c.type), c.hostDfp || c.hubDfp) << c.type;
        EXPECT_EQ(isHubSetupType(c.type), c.hubUfp || c.hubDfp) << c.type;
    }
}

TEST(SetupTypes, NamesWithAndWithoutDirectConnection)
{
    struct Case
    {
        std::uint32_t type;
        AnalyzerUsageType usage;
        const char* name;
    };
    const Case cases[] = {
        {29, USAGE_DIRECT_CONNECT, "DC_HOST_DFP1_PCIE_02"},
        {29, USAGE_ANALYZER, "AN_HOST_DFP1_PCIE_01"},
        {1, USAGE_DIRECT_CONNECT, "EX_HOST_DFP1"},
        {43, USAGE_DIRECT_CONNECT, "SD_HOST_DFP_TMU_01"},
        {0, USAGE_DIRECT_CONNECT, "DC_HOST_DFP1"},
        {0, USAGE_TWO_ANALYZERS, "AN_HOST_DFP1"},
        {11, USAGE_EXERCISER, "AN_HUB_DFP2"},
        {67, USAGE_DIRECT_CONNECT, "DC_DEV_UFP1_DPOUT_05"},
        {49, USAGE_ANALYZER, "ID_HOST_TMU_07_NOT_USED"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Setup::SetupTypeString(Type(c.type), c.usage), c.name) << c.type;
}

TEST(SetupTypes, UnnamedValuesAndValuesAboveTheLastAreUnknown)
{
    for (std::uint32_t v : {3u, 12u, 27u, 28u, 39u, 40u, 65u, 66u, 68u, 1000u})
        for (AnalyzerUsageType usage : {USAGE_ANALYZER, USAGE_EXERCISER, USAGE_TWO_ANALYZERS, USAGE_DIRECT_CONNECT})
            EXPECT_STREQ(Setup::SetupTypeString(Type(v), usage), "Unknown setup type") << v;
}

// The enumerators and the names read back are one vocabulary.
TEST(SetupTypes, EnumeratorsNameTheirValues)
{
#define SETUP_NAME(type, usage) {type, usage, #type}
    struct Case
    {
        SETUP_TYPE type;
        AnalyzerUsageType usage;
        const char* name;
    };
    const Case cases[] = {
        SETUP_NAME(AN_HOST_DFP1, USAGE_ANALYZER),       SETUP_NAME(DC_HUB_UFP1, USAGE_DIRECT_CONNECT),
        SETUP_NAME(EX_DEV_UFP1, USAGE_EXERCISER),       SETUP_NAME(AN_HOST_DFP1_DPIN_07, USAGE_ANALYZER),
        SETUP_NAME(DC_HUB_DFP1_USB3_08, USAGE_DIRECT_CONNECT), SETUP_NAME(SD_HUB_DFP_TMU_11, USAGE_ANALYZER),
        SETUP_NAME(AN_DEV_UFP1_DPIN_04, USAGE_ANALYZER), SETUP_NAME(EX_HUB_DFP1_USB3_04, USAGE_EXERCISER),
    };
#undef SETUP_NAME
    for (const Case& c : cases)
        EXPECT_STREQ(Setup::SetupTypeString(c.type, c.usage), c.name);
}

TEST(SetupTypes, RoleTexts)
{
    const char* texts[] = {"Host", "Host", "Device", "Device", "Device", "Hub", "Interdomain host", "Exerciser",
                           "Exerciser", "Unknown router type"};
    for (std::uint32_t role = 0; role < std::size(texts); ++role)
        EXPECT_STREQ(Setup::RouterRoleString(static_cast<SETUP_ROUTER_ROLE>(role)), texts[role]) << role;
    for (std::uint32_t role = 0; role < 10; ++role)
        EXPECT_EQ(isExerciserRole(static_cast<SETUP_ROUTER_ROLE>(role)), role == 7 || role == 8) << role;
}
