#pragma once
// The exported entries of chapter 11 (PCIe tunnelling). The test takes its
// arguments as 64-bit words (the VIF by value; set-up type, segment and VIF
// indexes in their low bits, the no-analyzer flag in its low byte) and returns
// true when it passed: neither the fail nor the abort bit in its status. The
// operator entries return what their prompts end with.
#include "fabrictests/setup/SetupTypes.h"

#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 11.001: the product shows the tunnelled PCIe structure its VIF declares
// for its kind (a host's switch or root ports, a hub's switch, a device's
// switch or endpoint).
bool TD_11_001_RouterStructureTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                   std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// TD 11.002 to TD 11.020 take the same six arguments, 11.018 in its own order.
// The ports of the tunnelled link: Max Link Speed, no L0s nor L1 PM Substates, payload size.
bool TD_11_002_SupportedTunnelSpeedTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                        std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_003_UnsupportedLTSSMStatesTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                          std::uint64_t portIndex, std::uint64_t routerIndex,
                                          std::uint64_t noAnalyzer);
bool TD_11_010_MaxPayloadSizeSupportTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                         std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// A secondary bus reset of the tunnelled link.
bool TD_11_004_HotResetTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                            std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// The link's behaviour, each through its tester: retrain, disable, ASPM L1, stress traffic, PTM.
bool TD_11_005_LinkRetrainTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                               std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_006_LinkDisableTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                               std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_007_ASPML1TrafficTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                 std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_011_PCIeStressTrafficTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                     std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_012_PTMTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                       std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// The switch's LTR, ACS and FPB capabilities at their defaults after a secondary bus reset.
bool TD_11_016_LTRTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                       std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
bool TD_11_018_ACSSupportTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t portIndex,
                              std::uint64_t routerIndex, std::uint64_t segment, std::uint64_t unused);
bool TD_11_019_FPBSupportTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                              std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// The router's PCIe path when its link is unplugged and plugged again.
bool TD_11_020_PathTeardownTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);
// Tell the operator how to switch PCIe tunnelling on or off on the host; always true.
bool EnablePCIeTunneling();
bool DisablePCIeTunneling();
// Offers the link-state power management setting; true when the setting was written.
bool PCIeTunnelingEnablePwrMgmnt();
}

// With the PCIe tunnel up, the operator disables the operating system's power
// management for the product; a test of its own. Not callable from a suite.
bool PCIeTunnelingDisableD3(SETUP_TYPE setupType);
