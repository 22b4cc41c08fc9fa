#pragma once
// The exported tests of chapter 4 (logical layer). Each takes its arguments as
// 64-bit words (the VIF by value, the VIF component index and the analyzer
// usage in their low 8 bits, the set-up type in its low 32 bits) and returns
// true when it passed: neither the fail nor the abort bit in its status.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 4.001: no answer to, and no effect of, sideband accesses at re-timer index 7.
bool TD_4_001_InvalidIndexTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                               std::uint64_t usage);
}
