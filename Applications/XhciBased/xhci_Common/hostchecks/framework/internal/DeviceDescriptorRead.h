#pragma once
// The device descriptor read the device-framework tests share.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostchecks/common/DescriptorGetters.h"

#include <cstdint>

namespace framework {

inline constexpr RETURN_CODE kWarningBit = 0x40000000u;
inline constexpr std::uint16_t kDeviceDescriptorLength = 18;
inline constexpr RETURN_CODE kShortRead = 0x8000400Bu;

// A failure that is not a success with a warning.
constexpr bool Failed(RETURN_CODE code) { return ReturnCodeFailed(code) && (code & kWarningBit) == 0; }

// The 18 bytes of the device descriptor: 0 when the read counts (all 18
// bytes, or a result with the warning bit), else the failure; a short read is 0x8000400B.
inline RETURN_CODE ReadDeviceDescriptor(ZEL_USB_DEVICE_DESCRIPTOR& descriptor, CXhciDevice* device)
{
    const RETURN_CODE code = ZelCommon_GetDeviceDescriptor(descriptor, device, kDeviceDescriptorLength);
    if ((code & kWarningBit) != 0)
        return 0;
    if (ReturnCodeFailed(code))
        return code;
    return code < kDeviceDescriptorLength ? kShortRead : 0;
}

} // namespace framework
