#pragma once
// The known-good TBT3 compliance devices, by the product ID of their router
// (bits 31:16 of ROUTER_CS_0): one table per family, holding the devices the
// benches define. A TBT3 router enumerates only when the connection manager
// knows its ID as a TBT3 router's (isTBT3RouterID), so each ID is one of
// those; a bench with other compliance devices adds their IDs here.
#include <array>
#include <cstdint>

// Compliance devices that implement the USB4 sideband.
inline constexpr std::array<std::uint16_t, 5> kUsb4SidebandComplianceDevices = {0x15D9, 0x15DA, 0x15E7, 0x15E8,
                                                                                0x15EA};
// Compliance devices that use the TBT3 sideband: a run of four IDs and six above them.
inline constexpr std::array<std::uint16_t, 10> kTbt3SidebandComplianceDevices = {
    0x1575, 0x1576, 0x1577, 0x1578, 0x15B5, 0x15B6, 0x15BF, 0x15C0, 0x15D2, 0x15D3};
