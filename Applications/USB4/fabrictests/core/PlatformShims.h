#pragma once
// Operating-system shims that the PCIe tunnelling functions and the PCIe
// traffic tester call; on this platform they do nothing.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <optional>

// False.
bool setWindowsPrivilege(const char* privilege, bool enable);
// Does nothing (the two-argument form resets the router under test).
void resetRUT(SETUP_TYPE type);
// A text holding "0".
std::optional<CSafeString> GetTargetRoot(std::uint32_t driveList);
// 0.
std::uint32_t GetDriveList();
void SavePcieRegistryKey();
void SetPcieRegistryKey();
void RestorePcieRegistryKey();
