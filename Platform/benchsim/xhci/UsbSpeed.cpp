/*
 * Converts link speeds to their bench names and back through one table.
 */
#include "benchsim/xhci/UsbSpeed.h"

#include <array>

namespace {
// The entries follow the order of UsbSpeed's enumerators, which index them; both directions rely
// on it.
constexpr std::array<const char*, 7> kNames = {"low", "full", "high", "gen1x1", "gen2x1", "gen1x2", "gen2x2"};
}

namespace usb_speeds {

const char* Name(UsbSpeed speed) { return kNames[static_cast<std::size_t>(speed)]; }

std::optional<UsbSpeed> Named(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i])
            return static_cast<UsbSpeed>(i);
    return std::nullopt;
}

} // namespace usb_speeds
