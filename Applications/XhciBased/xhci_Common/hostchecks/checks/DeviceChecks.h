#pragma once
// Checks on descriptors and ports that need none of the helper's state.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>

class CPort;

// The name of a LANGID into a buffer of at least 28 bytes; 0, or 0x40000000
// and "UNKNOWN LANGUAGE ID" for a primary language without a name.
RETURN_CODE ZelDevice_GetLanguageIDDescription(std::uint16_t languageId, char* text);
inline constexpr std::size_t kLanguageIdTextSize = 28;

// Periodic bandwidth of the default alternate settings: 0, or 0x80000000 when
// a rule is broken; `isochronous` tells the kind of the last violation.
RETURN_CODE ZelDevice_CheckBandWidth(const ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration,
                                     ZELE_USB_DEVICE_SPEED speed, bool* isochronous);
// The speed class of a configuration's endpoints: 0 low, 1 full (USB 1.x),
// 2 full (USB 2.0), 3 high, 4 to 7 the Enhanced SuperSpeed rates, 8 not determined.
std::uint8_t ZelDevice_DetermineEPSpeed(ZELE_USB_DEVICE_SPEED speed, std::uint16_t bcdUSB, bool otherSpeed);
// Counts the endpoints of an interface; returns the next interface, or null at the end.
const ZEL_USB_INTERFACE_DESCRIPTOR* ZelDevice_GetNumEndpointsAndReturnNextInterface(
    const ZEL_USB_INTERFACE_DESCRIPTOR* interface, std::uint16_t* remaining, std::uint8_t* endpoints);
// Resumes a suspended USB 2.0 port; on an xHCI root port by driving resume signalling by hand.
RETURN_CODE ZelDevice_USB20_Resume(CPort* port, TS_DEVICE_TYPE type);
