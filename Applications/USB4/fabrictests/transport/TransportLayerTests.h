#pragma once
// The exported tests of chapter 5 (transport layer). The exerciser tests take
// their arguments as 64-bit words (the VIF by value, the VIF component index in
// its low 8 bits, the set-up type in its low 32 bits; the analyzer usage is not
// read) and return true when they passed: neither the fail nor the abort bit
// in their status. The analyzer tests take the set-up type (low 32 bits) and,
// where they have one, the analyzer usage (low 8 bits).
#include <cstdint>

class CVendorInfoFile;

extern "C" {
// TD 5.001: an upstream facing port handles transport packets with damaged HEC.
bool TD_5_001_UFPHECErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                              std::uint64_t usage);
// TD 5.002: a downstream facing port corrects single-bit HEC errors and drops, counts and reports multi-bit ones.
bool TD_5_002_DFPHECErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                              std::uint64_t usage);
// TD 5.003: credit grant records with single-bit ECC errors corrected, uncorrectable ones dropped and counted.
bool TD_5_003_CreditGrantECCErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                      std::uint64_t usage);
// TD 5.004: credit sync packets with single-bit ECC errors corrected, uncorrectable ones dropped and counted.
bool TD_5_004_CreditSyncECCErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                     std::uint64_t usage);
// TD 5.009: credit errors on a path with dedicated flow control, then with shared buffering.
bool TD_5_009_CreditErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                              std::uint64_t usage);
// TD 5.102: packets at the minimum gap between headers forwarded whole (hosts and hubs only).
bool TD_5_102_MinimumHeadersGapTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                    std::uint64_t usage);
// TD 5.104: packets held for credits sent soon after the grant (hosts and hubs, version 2.0 routers only).
bool TD_5_104_CreditGranttoPacketDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                           std::uint64_t setupType, std::uint64_t usage);
// TD 5.101: a hub's upstream facing port copes with reserved header bits set (version 2.0 routers only).
bool TD_5_101_ReservedBitsinTransportPacketHeaderTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                      std::uint64_t setupType, std::uint64_t usage);
// TD 5.005: reads of every adapter answered, known adapter types, the upstream adapters lowest.
bool TD_5_5_PortEnumerationTest(std::uint64_t setupType, std::uint64_t usage);
// TD 5.006: packets on a path entry that is not valid are dropped (hosts and hubs only).
bool TD_5_6_UnconfiguredPathHostsandHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage);
// TD 5.007: the port under test grants credits as each flow-control mode asks.
bool TD_5_7_IngressAdapterFlowControlTest(std::uint64_t setupType);
// TD 5.008: the port under test syncs credits as each flow-control mode asks (hosts and hubs only).
bool TD_5_8_EgressAdapterFlowControlHostsAndHubsOnlyTest(std::uint64_t setupType);
// TD 5.010: a path torn down where it leaves towards the port under test (hosts and hubs only).
bool TD_5_10_EgressAdapterPathTearDownHostsAndHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage);
// TD 5.011: a path torn down where it enters at the port under test (hosts and hubs only).
bool TD_5_11_IngressAdapterPathTearDownHostsAndHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage);
// TD 5.103: Total Buffers stays the same across Gen 4 asymmetric transitions (version 2.0 routers).
bool TD_5_103_ConstantTotalBuffersTest(std::uint64_t setupType, std::uint64_t usage);
// TD 5.105: a version 2.0 hub passes tunnelled packets on within tPktFwd and tTunneledPacketJitter, both ways.
bool TD_5_105_PacketDelayThroughHubsTest(std::uint64_t setupType);
}
