#pragma once
// The fabric model's own values: everything the register, packet and protocol
// definitions leave to the implementation. Each is stated once here, so a
// client written against the definitions knows which numbers are the bench's
// choice rather than a rule.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace fabric::model {

// Times on the bench clock.
// Router Ready sets this long after the write that sets Topology ID Valid.
inline constexpr std::chrono::microseconds kRouterReadyTime = std::chrono::milliseconds(10);
// Configuration Ready sets this long after the write that sets Configuration Valid.
inline constexpr std::chrono::microseconds kConfigurationReadyTime = std::chrono::milliseconds(10);
// A link trains to CL0 this long after it is connected or its lane is enabled
// (well inside the connection manager's CL0 transition time); a link can
// state its own time.
inline constexpr std::chrono::microseconds kLinkTrainingTime = std::chrono::milliseconds(50);
// tTrainingAbort1: a router with Hot Plug Failure Indication enabled reports
// a hot plug whose link has not reached CL0 this long after it (ERR_PLUG).
inline constexpr std::chrono::microseconds kTrainingAbort1 = std::chrono::milliseconds(500);
// tDisconnectTx: a port whose link partner went away drives SBTX low this long.
inline constexpr std::chrono::microseconds kDisconnectTx = std::chrono::milliseconds(50);
// Lane bonding retrains the link for this long.
inline constexpr std::chrono::microseconds kBondingTime = std::chrono::milliseconds(10);
// Pending Packets stays set this long after a path's Valid bit clears.
inline constexpr std::chrono::microseconds kPendingDrainTime = std::chrono::milliseconds(1);
// How late a response leaves under the late-response fault: past the
// control port's 500 ms time-out.
inline constexpr std::chrono::microseconds kLateResponseDelay = std::chrono::milliseconds(600);
// A link whose two ends enable a low-power state enters it after this long
// without traffic (the deepest state both ends enable, at once).
inline constexpr std::chrono::microseconds kClxEntryIdle = std::chrono::milliseconds(1);
// An asymmetric transition takes this long from its start to its ASYM_LINK notification.
inline constexpr std::chrono::microseconds kAsymmetricTransitionTime = std::chrono::milliseconds(10);
// How long a host controller takes to acknowledge (or withdraw the acknowledgement of) a USB3
// bandwidth request of the connection manager.
inline constexpr std::chrono::microseconds kHostControllerAckTime = std::chrono::milliseconds(1);
// DP tunnelling. A DP OUT adapter clears CMHS this long after software sets it.
inline constexpr std::chrono::microseconds kDpCmhsTime = std::chrono::milliseconds(1);
// The DPTX reads the DPRX capabilities this long after the AUX path is up with a sink's HPD
// (DPRX Capabilities Read Done), and trains the link at once when the Video path is up too.
inline constexpr std::chrono::microseconds kDprxCapabilitiesReadTime = std::chrono::milliseconds(10);
// A DPTX in bandwidth allocation mode asks for its stream's bandwidth this long after training,
// and asks again a few times while no CM Ack answers.
inline constexpr std::chrono::microseconds kDptxRequestTime = std::chrono::milliseconds(200);
inline constexpr std::chrono::microseconds kDptxRequestRetryTime = std::chrono::seconds(1);
inline constexpr unsigned kDptxRequestRetries = 3;
// DP_LOCAL_CAP unless a bench names its own: protocol adapter version 4 (5 on a version 2
// router), DPCD r1.4a, HBR3 (a DP OUT adapter HBR2) on four lanes, MST, TPS3, TPS4 and bit 23;
// a version 2 router's DP IN adapters support bandwidth allocation mode and its DP OUT
// adapters Secondary Split.
inline constexpr std::uint32_t kDpInLocalCapV1 = 0x01C0A334;
inline constexpr std::uint32_t kDpOutLocalCapV1 = 0x01C0A234;
inline constexpr std::uint32_t kDpInLocalCapV2 = 0x11C0A335;
inline constexpr std::uint32_t kDpOutLocalCapV2 = 0x05C0A235;
// What the DP IN adapter answers for its own identity in its tunnel-specific DPCD.
inline constexpr std::uint8_t kDpcdOui[3] = {0x00, 0x5A, 0x4C};
inline constexpr char kDpcdDeviceId[6] = {'Z', 'E', 'L', 'D', 'P', '\0'};
inline constexpr std::uint8_t kDpcdHardwareRevision = 0x10;
inline constexpr std::uint8_t kDpcdFirmwareMajor = 0x01;
inline constexpr std::uint8_t kDpcdFirmwareMinor = 0x02;

// Notification Timeout (ROUTER_CS_4, milliseconds) before the connection
// manager writes its own; a value of 0 resends after 1 ms.
inline constexpr std::uint32_t kNotificationTimeoutReset = 10;

// Identity of routers and adapters unless a bench names its own.
inline constexpr std::uint16_t kVendorId = 0x1234;
inline constexpr std::uint16_t kHostRouterProductId = 0x1000;
inline constexpr std::uint16_t kDeviceRouterProductId = 0x2000;
inline constexpr std::uint16_t kTbt3ProductId = 0x2003;
// The host's PCIe root port above the host router's switch (0000:00:07.0).
inline constexpr unsigned kPcieRootPortDevice = 7;
inline constexpr std::uint16_t kPcieRootPortId = 0x0007;
// The vendor ID a router's PCI functions carry under router.pcie.foreign_ids.
inline constexpr std::uint16_t kForeignVendorId = 0x1D0F;
// USB4 Version byte of ROUTER_CS_4 of a router in TBT3-compatible mode.
inline constexpr std::uint8_t kTbt3VersionByte = 0x00;

// Layout: where the capabilities lie (dword offsets).
inline constexpr std::uint16_t kRouterBasicDwords = 27; // ROUTER_CS_0 to ROUTER_CS_26
inline constexpr std::uint16_t kRouterTmuCapability = 0x40;
inline constexpr std::uint16_t kRouterVsc1Capability = 0x28; // listed after the TMU
// A TBT3 router's VSEC 6. A TBT3-compatible router lists VSC 3 before its
// VSEC 6: capability pointers are 8 bits, so VSC 3 takes 60h and VSEC 6,
// whose port regions reach past FFh, moves after it.
inline constexpr std::uint16_t kRouterVsec6Capability = 0x60;
inline constexpr std::uint16_t kRouterVsc3Capability = 0x60;
inline constexpr std::uint16_t kCompatibleVsec6Capability = 0x80;
// A USB4 router's vendor capabilities of the bench file start here, one after the other.
inline constexpr std::uint16_t kRouterVendorCapabilities = 0x60;
inline constexpr std::uint16_t kAdapterBasicDwords = 9; // ADP_CS_0 to ADP_CS_8
inline constexpr std::uint16_t kLaneCapability = 0x10;
inline constexpr std::uint16_t kAdapterTmuCapability = 0x14;
inline constexpr std::uint16_t kUsb4PortCapability = 0x20;
inline constexpr std::uint16_t kProtocolCapability = 0x10;
// A Gen T port's Maximum Supported Tx and Rx Link Rate: 40 Gbps (code 2), a Gen 3 link's.
inline constexpr std::uint32_t kGenTMaxLinkRate = 2;
// The DP adapters of a TBT3-compatible device router, as a TBT3 router's.
inline constexpr std::uint16_t kTbt3DpCapability = 0x39;

// The vendor-specific capability of a TBT3 router (ID 5, VSEC ID 6): an
// extended VSEC holding a common region and one port region per USB4 port.
inline constexpr std::uint32_t kVsec6FirstRegion = 0x14;
inline constexpr std::uint32_t kVsec6RegionSize = 0x100;
constexpr std::uint32_t Vsec6Dwords(unsigned usb4Ports)
{
    return kVsec6FirstRegion + usb4Ports * kVsec6RegionSize;
}
// The wake events a port region enables at reset.
inline constexpr std::uint32_t kVsec6WakeEvents = 0x140;
// The byte a port region's presence field reads.
inline constexpr std::uint8_t kVsec6PortPresent = 0x31;
// Vendor Specific Capability 1 of a TBT3-compatible router, and its SPI
// flash: 64 KiB, the router's DROM (in the TBT3 form) from this address.
inline constexpr std::uint16_t kVsc1Dwords = 16;
// Vendor Specific Capability 3, through its Time Disruption dword.
inline constexpr std::uint16_t kVsc3Dwords = 27;
inline constexpr std::size_t kFlashBytes = 0x10000;
inline constexpr std::uint16_t kFlashDromAddress = 0x0200;
inline constexpr std::uint8_t kFlashErased = 0xFF;

// Buffers and credits.
inline constexpr std::uint32_t kLaneTotalBuffers = 120;
inline constexpr std::uint32_t kLaneNonFlowBuffers = 0;
inline constexpr std::uint32_t kPath0Credits = 7;
inline constexpr std::uint32_t kHostInterfaceTotalBuffers = 32;
inline constexpr std::uint32_t kProtocolTotalBuffers = 16;
// Flow control with nothing to carry: an ingress adapter grants each flow-controlled path again
// after tCredits, an egress adapter syncs it after tSync (the longest gaps allowed; the tests wait
// 2 x tCredits).
inline constexpr std::chrono::microseconds kCreditGrantInterval{200};
inline constexpr std::chrono::microseconds kCreditSyncInterval{1000};

// HopIDs and counters.
inline constexpr std::uint32_t kLaneMaxHopId = 31;
inline constexpr std::uint32_t kHostInterfaceMaxHopId = 11;
inline constexpr std::uint32_t kProtocolMaxHopId = 8;
inline constexpr std::uint32_t kCounterSets = 2; // lane 0 and protocol adapters; none elsewhere

// Links: what the definitions leave open.
// Target Link Speed at reset: every speed allowed.
inline constexpr std::uint32_t kTargetSpeedReset = 0xF;
// A link whose targets, ports and cable leave no speed in common still trains, at Gen 2.
inline constexpr unsigned kFallbackGeneration = 2;
// The fastest speed of a port with no link: Gen 3 on a version 1 router, Gen 4 on version 2.
inline constexpr unsigned kUnlinkedGenerationV1 = 3;
inline constexpr unsigned kUnlinkedGenerationV2 = 4;
// Gen 4 runs on both lanes only: a link with one lane, or with lane 1
// disabled at either end, runs at Gen 3 at most.
// RS-FEC: both ends request it at Gen 2 and Gen 3 from reset (PORT_CS_19), and
// a link runs with it when both ends request it at its speed when it trains.
// CL0s is reported as CL0s Tx by the downstream-facing end and CL0s Rx by the upstream-facing end.

// Data paths: a frame on a data ring of the host interface travels its path
// whole (not cut into transport packets) and comes back as one frame with its
// SOF and EOF PDFs; a path of more hops than this is taken for a loop and dropped.
inline constexpr unsigned kMaxPathHops = 64;
// How long a router takes to pass a tunnelled packet on, unless the bench file says.
inline constexpr std::chrono::nanoseconds kTunnelledForwardingTime{300};
// The router under test's forwarding under router.forwarding.slow, and its spread under
// router.forwarding.jitter.
inline constexpr std::chrono::nanoseconds kSlowTunnelledForwardingTime{700};
inline constexpr std::chrono::nanoseconds kJitteryForwardingSpread{150};
// The byte the loopback fault corrupts: the frame's middle byte, inverted.
inline constexpr std::uint8_t kCorruptionMask = 0xFF;

// Lane and header errors, where the definitions are silent: a read through a
// control packet returns an adapter's error bits (LANE_ADP_CS_2 6:0, HEC Error
// of ADP_CS_3) and clears them; on a link whose lanes are joined the port's
// lane 0 adapter records the errors of both lanes, otherwise each lane adapter
// its own. An error detected while its enable bit (LANE_ADP_CS_2 22:16, HEC
// Error Enable of ADP_CS_5) is set raises ERR_LINK (ERR_HEC) with the adapter's
// number as event info. A damaged header rides on the exerciser router's next control
// packet up its link. Credit grant records and credit sync packets with
// uncorrectable ECC errors count in ADP_CS_8 of the receiving port's lane 0
// adapter and cost the paths nothing: the next one carries the running count.

// TMU: Freq Measurement Window and the averaging constants at reset, as the
// register definitions give them; local time counts nanoseconds of the
// router's clock since it powered on, with 16 fractional bits.
inline constexpr std::uint32_t kTmuFrequencyWindow = 800;
inline constexpr std::uint32_t kTmuAveragingConstant = 8;
// A port answers a Delay Request this long after it crosses the link (the definitions bound the
// answer by RespTimeout, 1 us), and sends a Follow-Up this long after the Delay Response it follows.
inline constexpr std::chrono::nanoseconds kDelayResponseTurnaround{400};
inline constexpr std::chrono::nanoseconds kFollowUpDelay{300};
// A cable's delay unless the bench says otherwise: about a metre.
inline constexpr double kCableDelayNs = 5.0;
// Under router.buffers.total_changes_asymmetric an asymmetric link's lane
// adapter reports this share fewer Total Buffers (a quarter).
inline constexpr std::uint32_t kAsymmetricBufferShare = 4;

} // namespace fabric::model
