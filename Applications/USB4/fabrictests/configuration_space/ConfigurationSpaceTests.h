#pragma once
// The exported tests of chapter 8 (configuration-space defaults). Each takes
// its arguments as 64-bit words and returns true when it passed: neither the
// fail nor the abort bit in its status.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 8.001: an unconfigured router's vendor ID, capability list and default router space.
bool TD_8_1_DefaultRouterConfigurationSpaceTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                std::uint64_t vifComponentIndex, std::uint64_t analyzerUsage);
}
