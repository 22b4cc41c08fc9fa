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
// Tell the operator how to switch PCIe tunnelling on or off on the host; always true.
bool EnablePCIeTunneling();
bool DisablePCIeTunneling();
// Offers the link-state power management setting; true when the setting was written.
bool PCIeTunnelingEnablePwrMgmnt();
}

// With the PCIe tunnel up, the operator disables the operating system's power
// management for the product; a test of its own. Not callable from a suite.
bool PCIeTunnelingDisableD3(SETUP_TYPE setupType);
