#pragma once
// Root-port register selectors, the masks the port operations write PORTSC
// with, and the port speed IDs in the test services' numbering.
#include "buskit/UsbDescriptors.h"
#include "kernelgate/GateRecords.h"
#include "kernelgate/XhciRegisters.h"

#include <array>
#include <cstdint>

namespace port_register {

inline ZEL_REG_SELECTOR Portsc(std::uint32_t port)
{
    return {ZEL_REG_OPERATIONAL, xhci::PortRegister(port, xhci::PORTSC_OFFSET)};
}
inline ZEL_REG_SELECTOR Portpmsc(std::uint32_t port)
{
    return {ZEL_REG_OPERATIONAL, xhci::PortRegister(port, xhci::PORTPMSC_OFFSET)};
}
inline ZEL_REG_SELECTOR Portli(std::uint32_t port)
{
    return {ZEL_REG_OPERATIONAL, xhci::PortRegister(port, xhci::PORTLI_OFFSET)};
}

// PORTSC as read, written back to acknowledge every change bit that is set
// (and nothing else: PED and PR are not written).
inline constexpr std::uint32_t kAcknowledgeChanges = 0x4E7FFFE8u;
static_assert((kAcknowledgeChanges & xhci::PORTSC_CHANGE_MASK) == (xhci::PORTSC_CHANGE_MASK & ~xhci::PORTSC_CEC));
static_assert((kAcknowledgeChanges & (xhci::PORTSC_PED | xhci::PORTSC_PR)) == 0);
// PORTSC with PED, PLS and LWS cleared (M1 of the feature tables).
inline constexpr std::uint32_t kWithoutLinkWrite = ~(xhci::PORTSC_PED | xhci::PORTSC_PLS_MASK | xhci::PORTSC_LWS);
// PORTSC keeping what a reset must not change (M2): no change bit, no link write.
inline constexpr std::uint32_t kResetKeep = 0x0E01FFE9u;
// PORTSC keeping what a link-state write must not change (M3).
inline constexpr std::uint32_t kLinkWriteKeep = 0x0E00FE09u;
// PORTSC keeping what a remote-wake-mask write must not change.
inline constexpr std::uint32_t kWakeMaskKeep = 0x0001FFE9u;

// Connection and enable as PORTSC shows them.
inline constexpr std::uint32_t kConnectedMask = xhci::PORTSC_CCS | xhci::PORTSC_PED;
constexpr bool Connected(std::uint32_t portsc) { return (portsc & xhci::PORTSC_CCS) != 0; }
constexpr bool Enabled(std::uint32_t portsc) { return (portsc & xhci::PORTSC_PED) != 0; }
constexpr bool ConnectedNotEnabled(std::uint32_t portsc) { return (portsc & kConnectedMask) == xhci::PORTSC_CCS; }
constexpr bool ConnectedAndEnabled(std::uint32_t portsc) { return (portsc & kConnectedMask) == kConnectedMask; }

constexpr std::uint32_t Pls(std::uint32_t linkState) { return (linkState << xhci::PORTSC_PLS_SHIFT) & xhci::PORTSC_PLS_MASK; }

// Test services' speed by the port speed ID 1 to 7; others are unknown.
inline constexpr std::array<std::uint32_t, 8> kUsbSpeedByPortSpeed = {
    ZEL_USB_SPEED_UNKNOWN, 1, 0, 2, 3, 4, 5, 6};

constexpr std::uint32_t UsbSpeedOfPortSpeed(std::uint32_t portSpeedId)
{
    return portSpeedId < kUsbSpeedByPortSpeed.size() ? kUsbSpeedByPortSpeed[portSpeedId] : ZEL_USB_SPEED_UNKNOWN;
}

inline constexpr std::uint32_t PortSpeedOf(std::uint32_t portsc)
{
    return (portsc & xhci::PORTSC_SPEED_MASK) >> xhci::PORTSC_SPEED_SHIFT;
}

} // namespace port_register
