#pragma once
// Link speeds of USB devices on the bench, with the protocol speed IDs an
// xHCI port reports for them (the default speed table of the xHCI definition).
#include <cstdint>
#include <optional>
#include <string_view>

enum class UsbSpeed : std::uint8_t { Low, Full, High, Gen1x1, Gen2x1, Gen1x2, Gen2x2 };

namespace usb_speeds {

constexpr bool IsSuperSpeed(UsbSpeed speed) { return speed >= UsbSpeed::Gen1x1; }
// Lanes of the link: two for the x2 speeds.
constexpr unsigned Lanes(UsbSpeed speed) { return speed == UsbSpeed::Gen1x2 || speed == UsbSpeed::Gen2x2 ? 2 : 1; }
// Gen 2 signalling (SuperSpeedPlus link protocol).
constexpr bool Gen2(UsbSpeed speed) { return speed == UsbSpeed::Gen2x1 || speed == UsbSpeed::Gen2x2; }

// Protocol speed ID of a port: 1 full, 2 low, 3 high, 4 Gen1x1, 5 Gen2x1, 6 Gen1x2, 7 Gen2x2.
constexpr std::uint32_t PortSpeedId(UsbSpeed speed)
{
    switch (speed) {
    case UsbSpeed::Low: return 2;
    case UsbSpeed::Full: return 1;
    case UsbSpeed::High: return 3;
    case UsbSpeed::Gen1x1: return 4;
    case UsbSpeed::Gen2x1: return 5;
    case UsbSpeed::Gen1x2: return 6;
    case UsbSpeed::Gen2x2: return 7;
    }
    return 0;
}

// "low", "full", "high", "gen1x1", "gen2x1", "gen1x2", "gen2x2".
const char* Name(UsbSpeed speed);
std::optional<UsbSpeed> Named(std::string_view name);

} // namespace usb_speeds
