#include "fabrictests/core/PlatformShims.h"

// Windows privileges, drive roots and the PCIe registry keys have no
// counterpart here; the callers go on as if the step had been taken.

bool setWindowsPrivilege(const char*, bool) { return false; }

void resetRUT(SETUP_TYPE) {}

std::optional<CSafeString> GetTargetRoot(std::uint32_t) { return CSafeString("0"); }

std::uint32_t GetDriveList() { return 0; }

void SavePcieRegistryKey() {}

void SetPcieRegistryKey() {}

void RestorePcieRegistryKey() {}
