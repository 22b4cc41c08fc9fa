#pragma once
// The xHCI controller model's registers, from the xHCI definition: the
// capability, operational and runtime spaces, the port register sets and the
// Supported Protocol extended capabilities. The model keeps its own copy of
// the layout so that it checks the system's code instead of repeating it.
#include <cstdint>

namespace xhci_model {

// Spaces as the driver names them.
inline constexpr std::uint32_t kCapabilitySpace = 0;
inline constexpr std::uint32_t kOperationalSpace = 1;
inline constexpr std::uint32_t kRuntimeSpace = 2;

// Capability registers.
inline constexpr std::uint32_t kCapLength = 0x00;
inline constexpr std::uint32_t kHcsParams1 = 0x04;
inline constexpr std::uint32_t kHcsParams2 = 0x08;
inline constexpr std::uint32_t kHcsParams3 = 0x0C;
inline constexpr std::uint32_t kHccParams1 = 0x10;
inline constexpr std::uint32_t kDbOff = 0x14;
inline constexpr std::uint32_t kRtsOff = 0x18;
inline constexpr std::uint32_t kHccParams2 = 0x1C;
inline constexpr std::uint32_t kCapabilityLength = 0x20;
// Extended capabilities, at a dword offset HCCPARAMS1 names.
inline constexpr std::uint32_t kExtendedCapabilities = 0x500;
inline constexpr std::uint32_t kSupportedProtocolDwords = 4;
inline constexpr std::uint32_t kCapabilitySpaceEnd = 0x1000;
inline constexpr std::uint8_t kSupportedProtocolId = 2;
inline constexpr std::uint32_t kUsbName = 0x20425355; // "USB "
// USB 2 protocol-defined bits: L1 capability (bit 16 of the third dword) and hardware LPM (bit 19).
inline constexpr std::uint32_t kUsb2L1Capable = 1u << 16;
inline constexpr std::uint32_t kUsb2HardwareLpm = 1u << 19;

// HCCPARAMS1 fields.
inline constexpr std::uint32_t kAc64 = 1u << 0;
inline constexpr std::uint32_t kPortPowerControl = 1u << 3;
inline constexpr unsigned kMaxPsaShift = 12;
inline constexpr unsigned kXecpShift = 16;

// Operational registers.
inline constexpr std::uint32_t kUsbCmd = 0x00;
inline constexpr std::uint32_t kUsbSts = 0x04;
inline constexpr std::uint32_t kPageSize = 0x08;
inline constexpr std::uint32_t kDnCtrl = 0x14;
inline constexpr std::uint32_t kCrcr = 0x18;
inline constexpr std::uint32_t kDcbaap = 0x30;
inline constexpr std::uint32_t kConfig = 0x38;
inline constexpr std::uint32_t kPortSets = 0x400;
inline constexpr std::uint32_t kPortSetStride = 0x10;
inline constexpr std::uint32_t kPortSc = 0x0;
inline constexpr std::uint32_t kPortPmsc = 0x4;
inline constexpr std::uint32_t kPortLi = 0x8;
inline constexpr std::uint32_t kPortHlpmc = 0xC;
inline constexpr std::uint32_t kRunStop = 1u << 0;
inline constexpr std::uint32_t kHostReset = 1u << 1;
inline constexpr std::uint32_t kHalted = 1u << 0;
inline constexpr std::uint32_t kStatusWriteClear = 0x0000041C; // HSE, EINT, PCD, SRE

// Runtime registers.
inline constexpr std::uint32_t kMfIndex = 0x00;
inline constexpr std::uint32_t kMfIndexMask = 0x3FFF;
inline constexpr std::uint32_t kInterrupters = 0x20;
inline constexpr std::uint32_t kRuntimeSpaceEnd = 0x400;

// PORTSC.
inline constexpr std::uint32_t kCcs = 1u << 0;
inline constexpr std::uint32_t kPed = 1u << 1;
inline constexpr std::uint32_t kOca = 1u << 3;
inline constexpr std::uint32_t kPr = 1u << 4;
inline constexpr unsigned kPlsShift = 5;
inline constexpr std::uint32_t kPlsMask = 0xFu << kPlsShift;
inline constexpr std::uint32_t kPp = 1u << 9;
inline constexpr unsigned kSpeedShift = 10;
inline constexpr std::uint32_t kPicMask = 3u << 14;
inline constexpr std::uint32_t kLws = 1u << 16;
inline constexpr std::uint32_t kCsc = 1u << 17;
inline constexpr std::uint32_t kPec = 1u << 18;
inline constexpr std::uint32_t kWrc = 1u << 19;
inline constexpr std::uint32_t kOcc = 1u << 20;
inline constexpr std::uint32_t kPrc = 1u << 21;
inline constexpr std::uint32_t kPlc = 1u << 22;
inline constexpr std::uint32_t kCec = 1u << 23;
inline constexpr std::uint32_t kChangeBits = kCsc | kPec | kWrc | kOcc | kPrc | kPlc | kCec;
inline constexpr std::uint32_t kWakeMask = 7u << 25;
inline constexpr std::uint32_t kDr = 1u << 30;
inline constexpr std::uint32_t kWpr = 1u << 31;

// Link states.
inline constexpr std::uint32_t kU0 = 0;
inline constexpr std::uint32_t kU2 = 2;
inline constexpr std::uint32_t kU3 = 3;
inline constexpr std::uint32_t kDisabled = 4;
inline constexpr std::uint32_t kRxDetect = 5;
inline constexpr std::uint32_t kPolling = 7;
inline constexpr std::uint32_t kHotReset = 9;
inline constexpr std::uint32_t kResume = 15;

// PORTPMSC of a USB 2 port: L1 status, remote wake, BESL, L1 slot, HLE, test mode.
inline constexpr std::uint32_t kL1StatusMask = 7;
inline constexpr std::uint32_t kUsb2PmscWritable = 0xF001FFF8;
inline constexpr std::uint32_t kL1Success = 1;
inline constexpr std::uint32_t kL1NotSupported = 3;
// PORTPMSC of a USB 3 port: U1 and U2 time-outs, force link PM accept.
inline constexpr std::uint32_t kUsb3PmscWritable = 0x0001FFFF;
inline constexpr std::uint32_t kU2TimeoutMask = 0x0000FF00;
inline constexpr unsigned kU2TimeoutShift = 8;
inline constexpr std::uint32_t kForceLinkPmAccept = 1u << 16;
// PORTLI lane counts.
inline constexpr unsigned kRxLanesShift = 16;
inline constexpr unsigned kTxLanesShift = 20;

} // namespace xhci_model
