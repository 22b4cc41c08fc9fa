#pragma once
// The exported tests of chapter 12 (the host interface). Each takes its arguments as 64-bit words
// (the set-up type in its low 32 bits, the analyzer usage in its low 8 bits, the VIF by value and
// its component index in its low 8 bits) and returns true when it passed: neither the fail nor the
// abort bit in its status.
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 12.001: ring 0 runs raw, writes back its descriptors and interrupts as they ask.
bool TD_12_001_Ring0GeneralTest(std::uint64_t setupType, std::uint64_t usage);
// TD 12.002: frames of one to four descriptors come back whole on each ring pair.
bool TD_12_002_FrameModeTest(std::uint64_t setupType, std::uint64_t usage);
// TD 12.003: raw packets come back with their PDFs on each ring pair.
bool TD_12_003_RawModeTest(std::uint64_t setupType, std::uint64_t usage);
// TD 12.004: each received packet or frame lies in a data buffer of its own.
bool TD_12_004_SingleDataBufferTest(std::uint64_t setupType);
// TD 12.005: descriptors without Interrupt Enable raise no interrupt.
bool TD_12_005_InterruptDisableTest(std::uint64_t setupType);
// TD 12.006: a disabled receive ring takes nothing.
bool TD_12_006_RingDisabledTest(std::uint64_t setupType, std::uint64_t usage);
// TD 12.008: the exerciser's damaged frames are dropped or flagged.
bool TD_12_008_DroppedPacketTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
// TD 12.009: frames of every length come back without their padding.
bool TD_12_009_PaddingTest(std::uint64_t setupType);
// TD 12.010: a loopback path per data ring at once.
bool TD_12_010_MultiPathTest(std::uint64_t setupType);
// TD 12.011: E2E flow control holds back what the receive ring has no room for.
bool TD_12_011_E2eFlowControlTest(std::uint64_t setupType);
// TD 12.012 and TD 12.101: the host interface's PCIe programming interface, version 1 and 2 routers.
bool TD_12_012_PcieProgrammingInterfaceTest(std::uint64_t setupType);
bool TD_12_101_PcieProgrammingInterfaceTest(std::uint64_t setupType);
}
