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
// TD 13.2.001: the adapters a TBT3 and then a USB4 connection manager see; the component index selects
// the VIF router. A missing VIF counts as one without the fields.
bool TD_13_2_001_TBT3AdapterEnumerationTest(CVendorInfoFile* vif, std::uint64_t componentIndex);
// TD 13.2.002: Max Input and Max Output HopID of each lane 0 adapter and the path entries they promise.
bool TD_13_2_002_TBT3MaxHopIDTest(std::uint64_t setupType);
// TD 13.2.005: the default router configuration space a TBT3 connection manager relies on.
bool TD_13_2_005_TBT3DefaultRouterConfigSpaceTest();
// TD 13.2.007: the default adapter configuration spaces a TBT3 connection manager relies on.
bool TD_13_2_007_TBT3DefaultAdapterConfigurationSpaceTest();
// TD 13.2.008: a DP OUT adapter ignores a change of ADP_DP_CS_3 bit 8 and answers a write to dword 10h.
bool TD_13_2_008_TBT3DPOUTAdapterWriteTest();
// TD 13.2.006: the bit-banging interface, the TBT3 DROM through it and the flash's fixed values; the
// component index selects the VIF router.
bool TD_13_2_006_TBT3BitBangingTest(CVendorInfoFile* vif, std::uint64_t componentIndex);
}
