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
// TD 8.002: every adapter's capabilities, basic registers, capability registers and reserved fields at their defaults.
bool TD_8_2_DefaultAdapterConfigurationSpaceTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                 std::uint64_t vifComponentIndex, std::uint64_t analyzerUsage);
// TD 8.003: a DFP's lane adapter sets Lock on disconnect and enforces it until cleared.
bool TD_8_3_LaneAdapterLockTest(std::uint64_t setupType, std::uint64_t usage);
// TD 8.004: Path 0 answers reads and counts the control packets entering on it.
bool TD_8_4_DefaultPath0ConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage);
// TD 8.005: the lane 0 adapters' path entries from HopID 8 answer two-dword reads and are not valid.
bool TD_8_5_USB4LaneAdapterDefaultPathConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage);
// TD 8.006: the host interface and protocol adapters' path entries answer reads and are not valid.
bool TD_8_6_ProtocolAdapterDefaultPathConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage);
// TD 8.011: counter sets hold 0 from reset, count only while enabled, count bytes and lock the count.
bool TD_8_11_CountersConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t analyzerUsage);
// TD 8.006's short name.
extern const char* TEST_NAME;
}
