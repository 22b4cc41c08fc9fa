/*
 * Turns a speed number from 0 to 6 into its short name; larger ones get a fallback text.
 */
#include "hostprobe/device/UsbDeviceTypes.h"

#include <array>

namespace {
constexpr std::array<const char*, 7> kSpeedNames = {"LS", "FS", "HS", "SS", "SSP", "Gen1x2", "Gen2x2"};
}

const char* SpeedName(ZELE_USB_DEVICE_SPEED speed)
{
    return speed < kSpeedNames.size() ? kSpeedNames[speed] : "[Unknown, probably SSIC]";
}
