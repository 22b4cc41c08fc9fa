/*
 * Names register offsets and the bit fields inside them, for code that reads a dword and extracts
 * values from it. A Field pairs a mask in register position with the shift that brings it down to
 * bit 0, and FlagAt describes a single bit. Fields carry no register of their own, so a field must
 * be applied to the dword it is listed under; several masks overlap across registers.
 */
#pragma once
// The router and adapter fields the summaries read, beyond the lane fields of
// the link procedures: router dwords 0, 1, 6, 7, 8 and the TMU capability,
// adapter dwords 1 to 5, the USB3 and DisplayPort protocol capabilities, and
// sideband register 12.
#include "procedures/internal/LinkFields.h"

#include <cstdint>

namespace summaryregs {

using linkfields::Field;
using linkfields::FlagAt;

// Router configuration space.
inline constexpr std::uint16_t ROUTER_CS_0 = 0;
inline constexpr Field kVendorId{0x0000FFFF, 0};
// For a dword 0x12348087 this field yields 0x1234 and the vendor field 0x8087.
inline constexpr Field kProductId{0xFFFF0000, 16};
inline constexpr std::uint16_t ROUTER_CS_1 = 1;
// Offset that the TMU registers below are counted from.
inline constexpr Field kFirstRouterCapability{0x000000FF, 0};
inline constexpr Field kUpstreamAdapter{0x00003F00, 8};
// Six bits wide like the upstream adapter field, so neither can exceed 63.
inline constexpr Field kMaxAdapter{0x000FC000, 14};
inline constexpr std::uint16_t ROUTER_CS_6 = 6;
// Negative sense, as with the other NotSupported flags: a set bit means the feature is absent.
inline constexpr Field kTbt3NotSupported = FlagAt(1);
inline constexpr Field kInternalUsb3HostController = FlagAt(18);
inline constexpr Field kDprxDiscoveryPartial = FlagAt(19);
inline constexpr Field kDptxDiscovery = FlagAt(20);
inline constexpr Field kGenTBundleWeight = FlagAt(22);
inline constexpr std::uint16_t ROUTER_CS_7 = 7;
inline constexpr std::uint16_t ROUTER_CS_8 = 8;
// TMU capability, from the router's first capability.
inline constexpr std::uint16_t TMU_RTR_CS_0 = 0;
inline constexpr Field kTimeSyncNotSupported = FlagAt(29);
inline constexpr Field kUniDirectional = FlagAt(30);
inline constexpr std::uint16_t TMU_RTR_CS_18 = 18;
inline constexpr Field kInterDomainNotSupported = FlagAt(31);

// Adapter configuration space.
inline constexpr std::uint16_t ADP_CS_1 = 1;
// Eleven bits, 8 to 18, ending just below the support flag at bit 19.
inline constexpr Field kMaxCounterSets{0x0007FF00, 8};
inline constexpr Field kCountersSupported = FlagAt(19);
inline constexpr Field kBytesCounterSupported = FlagAt(20);
inline constexpr Field kLockBytesCounterSupported = FlagAt(22);
inline constexpr std::uint16_t ADP_CS_3 = 3;
inline constexpr Field kSharedBufferingSupported = FlagAt(31);
inline constexpr std::uint16_t ADP_CS_4 = 4;
inline constexpr Field kTotalBuffers{0x3FF00000, 20};
inline constexpr std::uint16_t ADP_CS_5 = 5;
inline constexpr Field kMaxInputHopId{0x000007FF, 0};
// Starts at bit 11, directly above the input field, so one read of this dword gives both limits.
inline constexpr Field kMaxOutputHopId{0x003FF800, 11};
// Lane adapter capability.
inline constexpr Field kGen4AsymmetricSupport{0x00C00000, 22};
inline constexpr Field kTargetLinkSpeed{0x0000000F, 0};
inline constexpr Field kTargetAsymmetricLink{0x000000C0, 6};
inline constexpr Field kCurrentLinkSpeed{0x000F0000, 16};
inline constexpr Field kNegotiatedLinkWidth{0x03F00000, 20};
// To be compared with the extracted speed; 14 fits the four-bit target field, whose largest value
// is 15.
inline constexpr std::uint32_t kTargetSpeedGen4 = 14;
// Protocol adapter capabilities.
inline constexpr std::uint16_t USB3_GEN_X_CS_4 = 4;
inline constexpr Field kUsb3MaxLinkRate{0x0007F000, 12};
inline constexpr std::uint16_t USB3_GEN_T_CS_0 = 0;
inline constexpr Field kGenTPortCount{0x007F0000, 16};
inline constexpr Field kGenXCoupled = FlagAt(23);
inline constexpr Field kGenTMaxTxRate{0x00000070, 4};
// Three bits directly above the three transmit bits: 0x00000380 shifted by 7 leaves 0 to 7.
inline constexpr Field kGenTMaxRxRate{0x00000380, 7};
inline constexpr Field kGenTHostControllerIndex{0x00003C00, 10};
// Relative to the start of the protocol capability, not an absolute adapter dword.
inline constexpr std::uint16_t DP_LOCAL_CAP = 4;

// Sideband registers of a lane adapter's port.
inline constexpr std::uint8_t SB_VENDOR_ID = 0;
inline constexpr std::uint8_t SB_PRODUCT_ID = 1;
inline constexpr std::uint8_t SB_LINK_CONFIGURATION = 12;
inline constexpr std::uint8_t kSbIdLength = 4;
// Three bytes cover bits 0 to 23, enough for the highest flag used below, bit 22.
inline constexpr std::uint8_t kSbLinkConfigurationLength = 3;
inline constexpr Field kSbId{0x0000FFFF, 0};
inline constexpr Field kSbAsymmetricGate = FlagAt(18);
inline constexpr Field kSbAsymmetric3Tx = FlagAt(19);
inline constexpr Field kSbAsymmetric3Rx = FlagAt(20);
inline constexpr Field kSbRequestAsymmetricTx = FlagAt(21);
inline constexpr Field kSbRequestAsymmetricRx = FlagAt(22);

} // namespace summaryregs
