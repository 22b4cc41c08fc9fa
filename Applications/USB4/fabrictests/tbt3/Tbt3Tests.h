#pragma once
// The exported tests of chapter 13, part 1 (TBT3 interoperability) and TD
// 13.2.006. Each takes its arguments as 64-bit words (the VIF by value, the
// VIF component index in its low 8 bits, the set-up type in its low 32 bits,
// the cable in its low 32 bits) and returns true when it passed: neither the
// fail nor the abort bit in its status.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 13.1.001: the port under test reaches both cable re-timers with the bounce mechanism.
bool TD_13_1_001_BounceMechanismTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 13.1.002: sideband registers 3, 4 and 10 hold the TBT3 values.
bool TD_13_1_002_SBRegisterSpaceTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 13.1.003: lane initialisation over the TBT3 sideband for each link mode; cable 0 passive, 1 TBT3 active,
// 2 USB4 active.
bool TD_13_1_003_LaneInitializationTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                        std::uint64_t cable);
// TD 13.1.004: a loopback over lane 0 carries traffic while both lanes stay up.
bool TD_13_1_004_SingleLaneLinkTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 13.2.006: the bit-banging interface, the TBT3 DROM through it and the flash's fixed values; the
// component index selects the VIF router.
bool TD_13_2_006_TBT3BitBangingTest(CVendorInfoFile* vif, std::uint64_t componentIndex);
}
