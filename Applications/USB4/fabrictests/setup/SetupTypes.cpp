#include "fabrictests/setup/SetupTypes.h"

#include "fabrictests/setup/Setup.h"

#include <array>
#include <cstddef>

namespace {

// One set-up type: its names (none for the unnamed values), the role of the
// router under test, the four base classifications, whether the exerciser is
// the partner, the analyzer usage it implies and the role of the partner.
struct SetupTypeRow
{
    const char* name;
    const char* directConnectName;
    SETUP_ROUTER_ROLE underTest;
    bool hostDfp;
    bool deviceUfp;
    bool hubUfp;
    bool hubDfp;
    bool exerciser;
    AnalyzerUsageType usage;
    SETUP_ROUTER_ROLE partner;
};

// The classifications do not follow from the names: they are given value by value.
constexpr std::array<SetupTypeRow, 68> kSetupTypes = {{
    {"AN_HOST_DFP1", "DC_HOST_DFP1", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 0
    {"EX_HOST_DFP1", "EX_HOST_DFP1", ROLE_HOST_UUT, true, false, false, false, true, USAGE_EXERCISER, ROLE_EXERCISER_DOWNSTREAM}, // 1
    {"AN_HOST_DFP2", "DC_HOST_DFP2", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 2
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 3
    {"AN_HOST_DFP3", "DC_HOST_DFP3", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 4
    {"AN_HUB_UFP1", "DC_HUB_UFP1", ROLE_HUB_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 5
    {"EX_HUB_UFP1", "EX_HUB_UFP1", ROLE_HUB_UUT, false, false, true, false, true, USAGE_EXERCISER, ROLE_EXERCISER_UPSTREAM}, // 6
    {"AN_HUB_UFP2", "DC_HUB_UFP2", ROLE_HUB_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 7
    {"EX_HUB_UFP2", "EX_HUB_UFP2", ROLE_HUB_UUT, false, false, true, false, true, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 8
    {"AN_HUB_DFP1", "DC_HUB_DFP1", ROLE_HUB_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 9
    {"EX_HUB_DFP1", "EX_HUB_DFP1", ROLE_HUB_UUT, true, false, false, true, true, USAGE_EXERCISER, ROLE_EXERCISER_DOWNSTREAM}, // 10
    {"AN_HUB_DFP2", "DC_HUB_DFP2", ROLE_HUB_UUT, false, false, false, true, false, USAGE_TWO_ANALYZERS, ROLE_DEVICE_COMPLIANT}, // 11
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 12
    {"AN_DEV_UFP1", "DC_DEV_UFP1", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 13
    {"EX_DEV_UFP1", "EX_DEV_UFP1", ROLE_DEVICE_UUT, false, true, false, false, true, USAGE_EXERCISER, ROLE_EXERCISER_UPSTREAM}, // 14
    {"AN_HOST_DFP1_TBT3", "DC_HOST_DFP1_TBT3", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 15
    {"EX_HOST_DFP1_TBT3", "EX_HOST_DFP1_TBT3", ROLE_HOST_UUT, true, false, false, false, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 16
    {"AN_HOST_DFP2_TBT3", "DC_HOST_DFP2_TBT3", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 17
    {"EX_HOST_DFP2_TBT3", "EX_HOST_DFP2_TBT3", ROLE_HOST_UUT, true, false, false, false, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 18
    {"AN_HUB_UFP1_TBT3", "DC_HUB_UFP1_TBT3", ROLE_HOST_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 19
    {"AN_HUB_DFP2_TBT3", "DC_HUB_DFP2_TBT3", ROLE_HOST_UUT, false, false, true, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 20
    {"EX_HUB_DFP2_TBT3", "EX_HUB_DFP2_TBT3", ROLE_HOST_UUT, false, false, true, true, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 21
    {"AN_DEV_UFP1_TBT3", "DC_DEV_UFP1_TBT3", ROLE_HOST_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 22
    {"AN_HOST_DFP1_DPIN_01", "DC_HOST_DFP1_DPIN_01", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 23
    {"AN_HOST_DFP1_DPIN_02", "DC_HOST_DFP1_DPIN_02", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 24
    {"AN_HOST_DFP1_DPOUT_01", "DC_HOST_DFP1_DPOUT_01", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 25
    {"AN_HOST_DFP1_DPIN_07", "DC_HOST_DFP1_DPIN_07", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 26
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 27
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 28
    {"AN_HOST_DFP1_PCIE_01", "DC_HOST_DFP1_PCIE_02", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 29
    {"AN_HUB_UFP1_PCIE_01", "DC_HUB_UFP1_PCIE_02", ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 30
    {"AN_HUB_DFP1_PCIE_01", "DC_HUB_DFP1_PCIE_04", ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 31
    {"AN_DEV_UFP1_DPIN_01", "DC_DEV_UFP1_DPIN_01", ROLE_HOST_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 32
    {"AN_HOST_DFP1_USB3_01", "DC_HOST_DFP1_USB3_04", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 33
    {"EX_HOST_DFP1_USB3_02", "EX_HOST_DFP1_USB3_02", ROLE_HOST_UUT, true, false, false, false, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 34
    {"AN_HUB_UFP1_USB3_01", "DC_HUB_UFP1_USB3_07", ROLE_HOST_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 35
    {"EX_HUB_UFP1_USB3_02", "EX_HUB_UFP1_USB3_02", ROLE_HOST_UUT, false, false, true, false, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 36
    {"AN_HUB_DFP1_USB3_03", "DC_HUB_DFP1_USB3_08", ROLE_HOST_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 37
    {"EX_HUB_DFP1_USB3_04", "EX_HUB_DFP1_USB3_04", ROLE_HOST_UUT, false, false, false, true, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 38
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 39
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 40
    {"AN_DEV_UFP1_USB3_01", "DC_DEV_UFP1_USB3_03", ROLE_HOST_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 41
    {"EX_DEV_UFP1_USB3_02", "EX_DEV_UFP1_USB3_02", ROLE_HOST_UUT, false, true, false, false, true, USAGE_EXERCISER, ROLE_DEVICE_COMPLIANT}, // 42
    {"SD_HOST_DFP_TMU_01", "SD_HOST_DFP_TMU_01", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 43
    {"ID_HOST_DFP_TMU_02", "ID_HOST_DFP_TMU_02", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 44
    {"ID_HOST_DFP_TMU_03", "ID_HOST_DFP_TMU_03", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 45
    {"ID_HOST_DFP_TMU_04", "ID_HOST_DFP_TMU_04", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 46
    {"SD_HOST_DFP_TMU_05", "SD_HOST_DFP_TMU_05", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 47
    {"ID_HOST_DFP_TMU_06", "ID_HOST_DFP_TMU_06", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 48
    {"ID_HOST_TMU_07_NOT_USED", "ID_HOST_TMU_07_NOT_USED", ROLE_HOST_UUT, true, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 49
    {"SD_HUB_UFP_TMU_08", "SD_HUB_UFP_TMU_08", ROLE_HUB_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 50
    {"SD_HUB_DFP_TMU_09", "SD_HUB_DFP_TMU_09", ROLE_HUB_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 51
    {"SD_HUB_UFP_TMU_10", "SD_HUB_UFP_TMU_10", ROLE_HUB_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 52
    {"SD_HUB_DFP_TMU_11", "SD_HUB_DFP_TMU_11", ROLE_HUB_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 53
    {"ID_HUB_DFP_TMU_12", "ID_HUB_DFP_TMU_12", ROLE_HOST_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 54
    {"ID_HUB_UFP_TMU_13", "ID_HUB_UFP_TMU_13", ROLE_HOST_UUT, false, false, true, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 55
    {"ID_HUB_DFP_TMU_14", "ID_HUB_DFP_TMU_14", ROLE_HOST_UUT, false, false, false, true, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 56
    {"SD_DEVICE_UFP_TMU_15", "SD_DEVICE_UFP_TMU_15", ROLE_DEVICE_UUT, false, true, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 57
    {"SD_DEVICE_UFP_TMU_16", "SD_DEVICE_UFP_TMU_16", ROLE_DEVICE_UUT, false, true, true, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 58
    {"ID_DEVICE_UFP_TMU_17", "ID_DEVICE_UFP_TMU_17", ROLE_HOST_UUT, false, true, true, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 59
    {"AN_DEV_UFP1_DPOUT_02", "DC_DEV_UFP1_DPOUT_02", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 60
    {"AN_DEV_UFP1_DPOUT_03", "DC_DEV_UFP1_DPOUT_03", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 61
    {"AN_DEV_UFP1_DPOUT_04", "DC_DEV_UFP1_DPOUT_04", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 62
    {"AN_DEV_UFP1_DPIN_03", "DC_DEV_UFP1_DPIN_03", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 63
    {"AN_DEV_UFP1_DPIN_04", "DC_DEV_UFP1_DPIN_04", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 64
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 65
    {nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER, ROLE_DEVICE_COMPLIANT}, // 66
    {"AN_DEV_UFP1_DPOUT_05", "DC_DEV_UFP1_DPOUT_05", ROLE_DEVICE_UUT, false, true, false, false, false, USAGE_ANALYZER, ROLE_HOST_COMPLIANT}, // 67
}};

// Every value without a row behaves as an unnamed one.
constexpr SetupTypeRow kUnnamed{nullptr, nullptr, ROLE_HOST_UUT, false, false, false, false, false, USAGE_ANALYZER,
                                ROLE_DEVICE_COMPLIANT};

const SetupTypeRow& Row(SETUP_TYPE type)
{
    return type < kSetupTypes.size() ? kSetupTypes[type] : kUnnamed;
}

constexpr const char* kUnknownSetupType = "Unknown setup type";

// By SETUP_ROUTER_ROLE value.
constexpr std::array<const char*, 9> kRoleTexts = {
    "Host", "Host", "Device", "Device", "Device", "Hub", "Interdomain host", "Exerciser", "Exerciser",
};

} // namespace

bool isHostDFPSetupType(SETUP_TYPE type)
{
    return Row(type).hostDfp;
}

bool isDeviceUFPSetupType(SETUP_TYPE type)
{
    return Row(type).deviceUfp;
}

bool isHubUFPSetupType(SETUP_TYPE type)
{
    return Row(type).hubUfp;
}

bool isHubDFPSetupType(SETUP_TYPE type)
{
    return Row(type).hubDfp;
}

bool isHubSetupType(SETUP_TYPE type)
{
    return isHubUFPSetupType(type) || isHubDFPSetupType(type);
}

bool isUFPSetupType(SETUP_TYPE type)
{
    return isDeviceUFPSetupType(type) || isHubUFPSetupType(type);
}

bool isDFPSetupType(SETUP_TYPE type)
{
    return isHostDFPSetupType(type) || isHubDFPSetupType(type);
}

bool isExerciserSetupType(SETUP_TYPE type)
{
    return Row(type).exerciser;
}

bool isExerciserRole(SETUP_ROUTER_ROLE role)
{
    return role == ROLE_EXERCISER_UPSTREAM || role == ROLE_EXERCISER_DOWNSTREAM;
}

AnalyzerUsageType GetAnalyzerUsageType(SETUP_TYPE type)
{
    return Row(type).usage;
}

SETUP_ROUTER_ROLE getRouterRoleUnderTest(SETUP_TYPE type)
{
    return Row(type).underTest;
}

SETUP_ROUTER_ROLE getRUTPartnerRole(SETUP_TYPE type)
{
    return Row(type).partner;
}

bool Setup::isExerciserSetupType() const
{
    return ::isExerciserSetupType(m_setupType);
}

SETUP_ROUTER_ROLE Setup::getRouterTypeUnderTest() const
{
    return getRouterRoleUnderTest(m_setupType);
}

const char* Setup::SetupTypeString(SETUP_TYPE type, AnalyzerUsageType usage)
{
    const SetupTypeRow& row = Row(type);
    const char* name = usage == USAGE_DIRECT_CONNECT ? row.directConnectName : row.name;
    return name != nullptr ? name : kUnknownSetupType;
}

const char* Setup::SetupTypeString() const
{
    return SetupTypeString(m_setupType, GetAnalyzerUsageType(m_setupType));
}

const char* Setup::RouterRoleString(SETUP_ROUTER_ROLE role)
{
    return role < kRoleTexts.size() ? kRoleTexts[role] : "Unknown router type";
}
