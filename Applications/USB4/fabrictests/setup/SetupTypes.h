#pragma once
// The vocabulary of test set-ups: which product role and port a test checks
// and with which instruments (SETUP_TYPE), the place of each router in a
// set-up (SETUP_ROUTER_ROLE), the values of AnalyzerUsageType, and the
// classification of set-up types. Pure and table-driven; the texts of the
// set-up types and roles are static members of Setup (setup/Setup.h).
#include "fabrictests/procedures/AnalyzerWords.h"

#include <cstdint>

// The set-up of a test, 0 to 67. Prefixes: AN_ an analyzer in the link, DC_
// the same set-up cabled directly (the name the set-up takes with usage 3),
// EX_ the exerciser as link partner, SD_/ID_ single- and inter-domain
// time-synchronisation topologies. Values 3, 12, 27, 28, 39, 40 and 65 have
// no name.
enum SETUP_TYPE : std::uint32_t
{
    AN_HOST_DFP1 = 0,
    DC_HOST_DFP1 = 0,
    EX_HOST_DFP1 = 1,
    AN_HOST_DFP2 = 2,
    DC_HOST_DFP2 = 2,
    AN_HOST_DFP3 = 4,
    DC_HOST_DFP3 = 4,
    AN_HUB_UFP1 = 5,
    DC_HUB_UFP1 = 5,
    EX_HUB_UFP1 = 6,
    AN_HUB_UFP2 = 7,
    DC_HUB_UFP2 = 7,
    EX_HUB_UFP2 = 8,
    AN_HUB_DFP1 = 9,
    DC_HUB_DFP1 = 9,
    EX_HUB_DFP1 = 10,
    AN_HUB_DFP2 = 11,
    DC_HUB_DFP2 = 11,
    AN_DEV_UFP1 = 13,
    DC_DEV_UFP1 = 13,
    EX_DEV_UFP1 = 14,
    AN_HOST_DFP1_TBT3 = 15,
    DC_HOST_DFP1_TBT3 = 15,
    EX_HOST_DFP1_TBT3 = 16,
    AN_HOST_DFP2_TBT3 = 17,
    DC_HOST_DFP2_TBT3 = 17,
    EX_HOST_DFP2_TBT3 = 18,
    AN_HUB_UFP1_TBT3 = 19,
    DC_HUB_UFP1_TBT3 = 19,
    AN_HUB_DFP2_TBT3 = 20,
    DC_HUB_DFP2_TBT3 = 20,
    EX_HUB_DFP2_TBT3 = 21,
    AN_DEV_UFP1_TBT3 = 22,
    DC_DEV_UFP1_TBT3 = 22,
    AN_HOST_DFP1_DPIN_01 = 23,
    DC_HOST_DFP1_DPIN_01 = 23,
    AN_HOST_DFP1_DPIN_02 = 24,
    DC_HOST_DFP1_DPIN_02 = 24,
    AN_HOST_DFP1_DPOUT_01 = 25,
    DC_HOST_DFP1_DPOUT_01 = 25,
    AN_HOST_DFP1_DPIN_07 = 26,
    DC_HOST_DFP1_DPIN_07 = 26,
    AN_HOST_DFP1_PCIE_01 = 29,
    DC_HOST_DFP1_PCIE_02 = 29,
    AN_HUB_UFP1_PCIE_01 = 30,
    DC_HUB_UFP1_PCIE_02 = 30,
    AN_HUB_DFP1_PCIE_01 = 31,
    DC_HUB_DFP1_PCIE_04 = 31,
    AN_DEV_UFP1_DPIN_01 = 32,
    DC_DEV_UFP1_DPIN_01 = 32,
    AN_HOST_DFP1_USB3_01 = 33,
    DC_HOST_DFP1_USB3_04 = 33,
    EX_HOST_DFP1_USB3_02 = 34,
    AN_HUB_UFP1_USB3_01 = 35,
    DC_HUB_UFP1_USB3_07 = 35,
    EX_HUB_UFP1_USB3_02 = 36,
    AN_HUB_DFP1_USB3_03 = 37,
    DC_HUB_DFP1_USB3_08 = 37,
    EX_HUB_DFP1_USB3_04 = 38,
    AN_DEV_UFP1_USB3_01 = 41,
    DC_DEV_UFP1_USB3_03 = 41,
    EX_DEV_UFP1_USB3_02 = 42,
    SD_HOST_DFP_TMU_01 = 43,
    ID_HOST_DFP_TMU_02 = 44,
    ID_HOST_DFP_TMU_03 = 45,
    ID_HOST_DFP_TMU_04 = 46,
    SD_HOST_DFP_TMU_05 = 47,
    ID_HOST_DFP_TMU_06 = 48,
    ID_HOST_TMU_07_NOT_USED = 49,
    SD_HUB_UFP_TMU_08 = 50,
    SD_HUB_DFP_TMU_09 = 51,
    SD_HUB_UFP_TMU_10 = 52,
    SD_HUB_DFP_TMU_11 = 53,
    ID_HUB_DFP_TMU_12 = 54,
    ID_HUB_UFP_TMU_13 = 55,
    ID_HUB_DFP_TMU_14 = 56,
    SD_DEVICE_UFP_TMU_15 = 57,
    SD_DEVICE_UFP_TMU_16 = 58,
    ID_DEVICE_UFP_TMU_17 = 59,
    AN_DEV_UFP1_DPOUT_02 = 60,
    DC_DEV_UFP1_DPOUT_02 = 60,
    AN_DEV_UFP1_DPOUT_03 = 61,
    DC_DEV_UFP1_DPOUT_03 = 61,
    AN_DEV_UFP1_DPOUT_04 = 62,
    DC_DEV_UFP1_DPOUT_04 = 62,
    AN_DEV_UFP1_DPIN_03 = 63,
    DC_DEV_UFP1_DPIN_03 = 63,
    AN_DEV_UFP1_DPIN_04 = 64,
    DC_DEV_UFP1_DPIN_04 = 64,
    // 66 names no fixed topology: the set-up's routers are found in the hardware.
    SETUP_FROM_HARDWARE = 66,
    AN_DEV_UFP1_DPOUT_05 = 67,
    DC_DEV_UFP1_DPOUT_05 = 67,
};

// The place of a router in a set-up.
enum SETUP_ROUTER_ROLE : std::uint32_t
{
    ROLE_HOST_UUT = 0,
    ROLE_HOST_COMPLIANT = 1,
    ROLE_DEVICE_UUT = 2,
    ROLE_DEVICE_COMPLIANT = 3,
    ROLE_DEVICE_COMPLIANT_2 = 4,
    ROLE_HUB_UUT = 5,
    ROLE_INTERDOMAIN_HOST = 6,
    ROLE_EXERCISER_UPSTREAM = 7,
    ROLE_EXERCISER_DOWNSTREAM = 8,
};

// How instruments take part in a test (the values of AnalyzerUsageType).
inline constexpr AnalyzerUsageType USAGE_ANALYZER = static_cast<AnalyzerUsageType>(0);
inline constexpr AnalyzerUsageType USAGE_EXERCISER = static_cast<AnalyzerUsageType>(1);
inline constexpr AnalyzerUsageType USAGE_TWO_ANALYZERS = static_cast<AnalyzerUsageType>(2);
inline constexpr AnalyzerUsageType USAGE_DIRECT_CONNECT = static_cast<AnalyzerUsageType>(3);

// The four base classifications: the port under test is a host DFP, a device
// UFP, a hub UFP or a hub DFP. False for every value the table does not mark.
bool isHostDFPSetupType(SETUP_TYPE type);
bool isDeviceUFPSetupType(SETUP_TYPE type);
bool isHubUFPSetupType(SETUP_TYPE type);
bool isHubDFPSetupType(SETUP_TYPE type);
// Hub UFP or hub DFP; device UFP or hub UFP; host DFP or hub DFP.
bool isHubSetupType(SETUP_TYPE type);
bool isUFPSetupType(SETUP_TYPE type);
bool isDFPSetupType(SETUP_TYPE type);
// True for 1, 6, 8, 10, 14, 16, 18, 21, 34, 36, 38 and 42.
bool isExerciserSetupType(SETUP_TYPE type);
// True for the two exerciser roles.
bool isExerciserRole(SETUP_ROUTER_ROLE role);
// 1 for the exerciser set-ups but 8, 2 for 11, 0 otherwise; never 3, which
// only a suite chooses.
AnalyzerUsageType GetAnalyzerUsageType(SETUP_TYPE type);
// The role of the router under test and of its link partner in a set-up of
// this type (Setup::getRouterTypeUnderTest and Setup::getRUTPartnerRouter).
SETUP_ROUTER_ROLE getRouterRoleUnderTest(SETUP_TYPE type);
SETUP_ROUTER_ROLE getRUTPartnerRole(SETUP_TYPE type);
