#pragma once
// Configuration registers of PCI and PCI Express functions as the bench's PCI
// tree models them: offsets, fields, and the bits software may change.

#include <cstdint>

namespace pci_regs {

// Standard header, both types.
inline constexpr std::uint32_t kVendorId = 0x00;
inline constexpr std::uint32_t kDeviceId = 0x02;
inline constexpr std::uint32_t kCommand = 0x04;
inline constexpr std::uint32_t kStatus = 0x06;
inline constexpr std::uint32_t kRevisionId = 0x08;
inline constexpr std::uint32_t kClassCode = 0x09; // programming interface, sub-class, base class
inline constexpr std::uint32_t kCacheLineSize = 0x0C;
inline constexpr std::uint32_t kHeaderType = 0x0E;
inline constexpr std::uint32_t kBar0 = 0x10;
inline constexpr std::uint32_t kCapabilitiesPointer = 0x34;
inline constexpr std::uint32_t kInterruptLine = 0x3C;
inline constexpr std::uint32_t kInterruptPin = 0x3D;
inline constexpr std::uint32_t kHeaderEnd = 0x40;

inline constexpr std::uint8_t kHeaderTypeEndpoint = 0x00;
inline constexpr std::uint8_t kHeaderTypeBridge = 0x01;
inline constexpr std::uint8_t kHeaderTypeMultiFunction = 0x80;

// Command: I/O space, memory space, bus master, parity error response,
// SERR# enable, interrupt disable.
inline constexpr std::uint16_t kCommandWritable = 0x0547;
inline constexpr std::uint16_t kCommandMemorySpace = 0x0002;
inline constexpr std::uint16_t kCommandBusMaster = 0x0004;
inline constexpr std::uint16_t kStatusCapabilitiesList = 0x0010;
// Parity, abort and system-error bits: write 1 to clear.
inline constexpr std::uint16_t kStatusWriteOneToClear = 0xF900;

// Base address registers: memory BARs only; bits 3:0 are read-only flags.
inline constexpr std::uint32_t kBarFlagsMask = 0x0000000F;
inline constexpr std::uint32_t kBarMemory64 = 0x00000004;
inline constexpr std::uint32_t kBarPrefetchable = 0x00000008;
inline constexpr unsigned kEndpointBars = 6;
inline constexpr unsigned kBridgeBars = 2;

// Type 0 header.
inline constexpr std::uint32_t kSubsystemVendorId = 0x2C;
inline constexpr std::uint32_t kSubsystemId = 0x2E;

// Type 1 header (PCI-to-PCI bridge).
inline constexpr std::uint32_t kPrimaryBus = 0x18;
inline constexpr std::uint32_t kSecondaryBus = 0x19;
inline constexpr std::uint32_t kSubordinateBus = 0x1A;
inline constexpr std::uint32_t kIoBase = 0x1C;
inline constexpr std::uint32_t kIoLimit = 0x1D;
inline constexpr std::uint32_t kSecondaryStatus = 0x1E;
inline constexpr std::uint32_t kMemoryBase = 0x20;
inline constexpr std::uint32_t kMemoryLimit = 0x22;
inline constexpr std::uint32_t kPrefetchableBase = 0x24;
inline constexpr std::uint32_t kPrefetchableLimit = 0x26;
inline constexpr std::uint32_t kPrefetchableBaseUpper = 0x28;
inline constexpr std::uint32_t kPrefetchableLimitUpper = 0x2C;
inline constexpr std::uint32_t kIoBaseUpper = 0x30;
inline constexpr std::uint32_t kIoLimitUpper = 0x32;
inline constexpr std::uint32_t kBridgeControl = 0x3E;

inline constexpr std::uint8_t kIoWindowWritable = 0xF0;
inline constexpr std::uint16_t kMemoryWindowWritable = 0xFFF0;
// Parity error response, SERR#, ISA, VGA, VGA 16-bit, master abort mode,
// secondary bus reset.
inline constexpr std::uint16_t kBridgeControlWritable = 0x007F;
inline constexpr std::uint16_t kBridgeControlSecondaryBusReset = 0x0040;

// Capability list entries: ID in byte 0, next pointer in byte 1.
inline constexpr std::uint32_t kCapabilityId = 0x00;
inline constexpr std::uint32_t kCapabilityNext = 0x01;
inline constexpr std::uint8_t kCapabilityIdPowerManagement = 0x01;
inline constexpr std::uint8_t kCapabilityIdMsi = 0x05;
inline constexpr std::uint8_t kCapabilityIdVendorSpecific = 0x09;
inline constexpr std::uint8_t kCapabilityIdExpress = 0x10;
// A vendor-specific capability: ID, next, length, then the vendor's bytes.
inline constexpr std::uint32_t kVendorSpecificLength = 0x02;
inline constexpr std::uint32_t kVendorSpecificSize = 0x0C;
// Where host bridges keep theirs.
inline constexpr std::uint32_t kHostBridgeCapability = 0xE0;

// Power management capability.
inline constexpr std::uint32_t kPmCapabilities = 0x02;
inline constexpr std::uint32_t kPmControlStatus = 0x04;
inline constexpr std::uint32_t kPmSize = 0x08;
inline constexpr std::uint16_t kPmCapabilitiesVersion = 0x0003;
inline constexpr std::uint16_t kPmPowerStateMask = 0x0003;
inline constexpr std::uint16_t kPmPmeEnable = 0x0100;
inline constexpr std::uint16_t kPmPmeStatus = 0x8000;

// MSI capability, 64-bit addresses, no per-vector masking.
inline constexpr std::uint32_t kMsiControl = 0x02;
inline constexpr std::uint32_t kMsiAddress = 0x04;
inline constexpr std::uint32_t kMsiAddressUpper = 0x08;
inline constexpr std::uint32_t kMsiData = 0x0C;
inline constexpr std::uint32_t kMsiSize = 0x10;
inline constexpr std::uint16_t kMsiEnable = 0x0001;
inline constexpr std::uint16_t kMsiMultipleMessageEnable = 0x0070;
inline constexpr std::uint16_t kMsi64Bit = 0x0080;
inline constexpr std::uint32_t kMsiAddressWritable = 0xFFFFFFFC;

// PCI Express capability, version 2.
inline constexpr std::uint32_t kExpFlags = 0x02;
inline constexpr std::uint32_t kExpDeviceCapabilities = 0x04;
inline constexpr std::uint32_t kExpDeviceControl = 0x08;
inline constexpr std::uint32_t kExpDeviceStatus = 0x0A;
inline constexpr std::uint32_t kExpLinkCapabilities = 0x0C;
inline constexpr std::uint32_t kExpLinkControl = 0x10;
inline constexpr std::uint32_t kExpLinkStatus = 0x12;
inline constexpr std::uint32_t kExpSlotCapabilities = 0x14;
inline constexpr std::uint32_t kExpSlotControl = 0x18;
inline constexpr std::uint32_t kExpSlotStatus = 0x1A;
inline constexpr std::uint32_t kExpDeviceControl2 = 0x28;
inline constexpr std::uint32_t kExpLinkControl2 = 0x30;
inline constexpr std::uint32_t kExpSize = 0x3C;

inline constexpr std::uint16_t kExpFlagsVersion2 = 0x0002;
// Role-based error reporting; Max Payload Size Supported in bits 2:0 (128 << field bytes).
inline constexpr std::uint32_t kExpDeviceCapabilitiesRoleBasedErrors = 0x00008000;
inline constexpr std::uint32_t kExpDeviceCapabilitiesPayloadMask = 0x00000007;
inline constexpr std::uint8_t kPayloadField256 = 1;
// 512-byte read requests, relaxed ordering and no snoop enabled.
inline constexpr std::uint16_t kExpDeviceControlReset = 0x2810;
inline constexpr unsigned kExpLinkCapabilitiesAspmShift = 10;
// ASPM Support values: L0s, L1, both.
inline constexpr std::uint8_t kAspmL0s = 1;
inline constexpr std::uint8_t kAspmL1 = 2;
inline constexpr std::uint8_t kAspmL0sL1 = 3;
inline constexpr unsigned kExpFlagsTypeShift = 4;
inline constexpr std::uint16_t kExpFlagsTypeMask = 0x00F0;
// Root and downstream ports: the link below ends in a slot.
inline constexpr std::uint16_t kExpFlagsSlotImplemented = 0x0100;
// Hot-Plug Surprise and Hot-Plug Capable.
inline constexpr std::uint32_t kExpSlotCapabilitiesHotPlug = 0x00000060;
// Attention button to Data Link Layer State Changed Enable.
inline constexpr std::uint16_t kExpSlotControlWritable = 0x1FFF;
inline constexpr std::uint16_t kExpSlotControlHotPlugInterrupt = 0x0020;
inline constexpr std::uint16_t kExpSlotControlDllStateChanged = 0x1000;
// Attention button pressed to presence detect changed, and DLL state changed: write 1 to clear.
inline constexpr std::uint16_t kExpSlotStatusWriteOneToClear = 0x011F;
inline constexpr std::uint16_t kExpDeviceControlWritable = 0x7FFF;
inline constexpr std::uint16_t kExpDeviceStatusWriteOneToClear = 0x000F;
// ASPM control, read completion boundary, common clock, extended synch,
// clock power management, autonomous width disable, two interrupt enables.
inline constexpr std::uint16_t kExpLinkControlWritable = 0x0FCB;
inline constexpr std::uint16_t kExpLinkControlAspm = 0x0003;
inline constexpr std::uint16_t kExpLinkControlAspmL1 = 0x0002;
// Only on the downstream side of a link (root and downstream ports).
inline constexpr std::uint16_t kExpLinkControlLinkDisable = 0x0010;
inline constexpr std::uint16_t kExpLinkControlRetrainLink = 0x0020; // reads 0
inline constexpr std::uint16_t kExpLinkStatusSpeedMask = 0x000F;
inline constexpr unsigned kExpLinkStatusWidthShift = 4;
inline constexpr std::uint16_t kExpLinkStatusDataLinkActive = 0x2000;
inline constexpr std::uint16_t kExpLinkStatusBandwidthManagement = 0x4000;
inline constexpr std::uint16_t kExpLinkStatusWriteOneToClear = 0xC000;
inline constexpr std::uint32_t kExpLinkCapabilitiesDataLinkActiveReporting = 0x00100000;
inline constexpr unsigned kExpLinkCapabilitiesWidthShift = 4;
inline constexpr std::uint16_t kExpDeviceControl2Writable = 0x07FF;
inline constexpr std::uint16_t kExpLinkControl2Writable = 0x003F;

// Device/port types of the flags register.
enum class ExpressType : std::uint8_t {
    Endpoint = 0,
    LegacyEndpoint = 1,
    RootPort = 4,
    UpstreamPort = 5,
    DownstreamPort = 6,
    RootComplexIntegratedEndpoint = 9,
};

// Extended capabilities start here; a zero header ends an empty list. A
// header holds the ID in bits 15:0, the version in 19:16, the next offset in 31:20.
inline constexpr std::uint32_t kExtendedCapabilities = 0x100;
inline constexpr unsigned kExtendedVersionShift = 16;
inline constexpr unsigned kExtendedNextShift = 20;
inline constexpr std::uint16_t kExtendedIdAer = 0x0001;
inline constexpr std::uint16_t kExtendedIdAcs = 0x000D;
inline constexpr std::uint16_t kExtendedIdFpb = 0x0015;
inline constexpr std::uint16_t kExtendedIdLtr = 0x0018;
inline constexpr std::uint16_t kExtendedIdL1PmSubstates = 0x001E;
inline constexpr std::uint16_t kExtendedIdPtm = 0x001F;
// The register after an extended capability's header.
inline constexpr std::uint32_t kExtendedFirstRegister = 0x04;

// Latency Tolerance Reporting: Max Snoop and Max No-Snoop Latency (value 9:0, scale 12:10).
inline constexpr std::uint32_t kLtrSize = 0x08;
inline constexpr std::uint32_t kLtrLatencyWritable = 0x1FFF1FFF;
// Access Control Services: ACS Capability in 15:0, ACS Control in 31:16; no egress control vector.
inline constexpr std::uint32_t kAcsSize = 0x08;
inline constexpr unsigned kAcsControlShift = 16;
// Flattening Portal Bridge: capabilities, then the RID and memory vector controls and vector access.
inline constexpr std::uint32_t kFpbSize = 0x24;
// L1 PM Substates: capabilities, control 1 and 2.
inline constexpr std::uint32_t kL1PmSubstatesSize = 0x10;
inline constexpr std::uint32_t kL1PmSubstatesAll = 0x0000001F;

// Advanced Error Reporting, version 1.
inline constexpr std::uint32_t kAerUncorrectableStatus = 0x04;
inline constexpr std::uint32_t kAerUncorrectableMask = 0x08;
inline constexpr std::uint32_t kAerUncorrectableSeverity = 0x0C;
inline constexpr std::uint32_t kAerCorrectableStatus = 0x10;
inline constexpr std::uint32_t kAerCorrectableMask = 0x14;
inline constexpr std::uint32_t kAerSize = 0x2C;
// Data link protocol, surprise down, poisoned TLP to ACS violation: write 1 to clear.
inline constexpr std::uint32_t kAerUncorrectableErrors = 0x003FF030;
inline constexpr std::uint32_t kAerUncorrectableSeverityReset = 0x00062030;
// Receiver error, Bad TLP, Bad DLLP, REPLAY_NUM rollover, replay timer, advisory, internal, log overflow.
inline constexpr std::uint32_t kAerCorrectableErrors = 0x0000F1C1;
inline constexpr std::uint32_t kAerCorrectableBadTlp = 0x00000040;
inline constexpr std::uint32_t kAerCorrectableMaskReset = 0x00002000;

// Precision Time Measurement.
inline constexpr std::uint32_t kPtmCapability = 0x04;
inline constexpr std::uint32_t kPtmControl = 0x08;
inline constexpr std::uint32_t kPtmSize = 0x0C;
inline constexpr std::uint32_t kPtmRequesterCapable = 0x01;
inline constexpr std::uint32_t kPtmResponderCapable = 0x02;
inline constexpr std::uint32_t kPtmRootCapable = 0x04;
inline constexpr std::uint32_t kPtmEnable = 0x01;
inline constexpr std::uint32_t kPtmRootSelect = 0x02;

// Sizes of the two kinds of configuration space.
inline constexpr std::uint32_t kConventionalSpace = 0x100;
inline constexpr std::uint32_t kExpressSpace = 0x1000;

// What a read gives where no function answers (master abort).
inline constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

} // namespace pci_regs
