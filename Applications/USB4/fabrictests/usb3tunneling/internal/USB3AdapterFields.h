#pragma once
// The USB3 adapter capability (ADP_USB3_CS_0 to _4) and the lane adapter HopID limits as the
// chapter 9 procedures read and write them: dwords from the capability's start, each field a
// mask with the name the logs give it.
#include "procedures/internal/LinkFields.h"

#include <cstdint>

namespace usb3fields {

using linkfields::Field;
using linkfields::FlagAt;

struct NamedField
{
    const char* name;
    Field field;
};

inline constexpr std::uint16_t ADP_USB3_CS_0 = 0;
inline constexpr NamedField kNextCapabilityPointer{"Next Capability Pointer", {0x000000FF, 0}};
inline constexpr NamedField kCapabilityId{"Capability ID", {0x0000FF00, 8}};
inline constexpr NamedField kValid{"Valid _V_", FlagAt(30)};
inline constexpr NamedField kPathEnable{"Path Enable _PE_", FlagAt(31)};

inline constexpr std::uint16_t ADP_USB3_CS_1 = 1;
inline constexpr NamedField kConsumedUpstream{"Consumed Upstream Bandwidth", {0x00000FFF, 0}};
inline constexpr NamedField kConsumedDownstream{"Consumed Downstream Bandwidth", {0x00FFF000, 12}};
inline constexpr NamedField kHostControllerAck{"Host Controller Ack _HCA_", FlagAt(31)};

inline constexpr std::uint16_t ADP_USB3_CS_2 = 2;
inline constexpr NamedField kAllocatedUpstream{"Allocated Upstream Bandwidth", {0x00000FFF, 0}};
inline constexpr NamedField kAllocatedDownstream{"Allocated Downstream Bandwidth", {0x00FFF000, 12}};
inline constexpr NamedField kConnectionManagerRequest{"Connection Manager Request _CMR_", FlagAt(31)};
inline constexpr std::uint32_t kAllocatedBandwidthMask = 0x00FFFFFF;

inline constexpr std::uint16_t ADP_USB3_CS_4 = 4;
inline constexpr NamedField kActualLinkRate{"Actual Link Rate", {0x0000007F, 0}};
inline constexpr NamedField kLinkValid{"USB3 Link Valid _ULV_", FlagAt(7)};
inline constexpr NamedField kPortLinkState{"Port Link State _PLS_", {0x00000F00, 8}};
inline constexpr NamedField kMaxSupportedLinkRate{"Maximum Supported Link Rate", {0x0007F000, 12}};
// Link rates: 0 Gen 2x1 (single lane), 1 Gen 2x2 (dual lane).
inline constexpr std::uint32_t kRateGen2x2 = 1;

// The lane adapter's HopID limits (ADP_CS_5).
inline constexpr std::uint16_t ADP_CS_5 = 5;
inline constexpr Field kMaxInputHopId{0x000007FF, 0};
inline constexpr Field kMaxOutputHopId{0x003FF800, 11};

// The USB3 adapters' own end of every USB3 path.
inline constexpr std::uint16_t kAdapterHopId = 8;
inline constexpr std::uint8_t kNoAdapter = 0xFF;
// What a HAL read's event holds when the router answered with no notification.
inline constexpr std::uint8_t kNoEvent = 0xFF;

// The fixed USB3 bandwidth the connection manager allocates (upstream in bits 11:0, downstream in 23:12).
inline constexpr std::uint32_t kAllocatedUpstreamValue = 0x989;
inline constexpr std::uint32_t kAllocatedDownstreamValue = 0x894;

} // namespace usb3fields
