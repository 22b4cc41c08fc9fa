#pragma once
// Port status: waiting for a status bit, and what an xHCI PORTSC value
// says is wrong with a root port.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostprobe/device/UsbRequests.h"

#include <cstdint>
#include <optional>
#include <string>

class CPort;

// 0 once the port reports `expected` for the selector within the time-out;
// else the last status read. Without the remote-wake waiver setting it first
// waits one poll interval.
RETURN_CODE ZelHelper_WaitForPortStatusBit(CPort* port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                           RETURN_CODE expected, std::uint32_t timeoutMs,
                                           std::uint32_t pollMs);
// The failure a PORTSC value shows; none when the port is acceptable.
std::optional<std::string> ZelHelper_CheckPORTSC(std::uint32_t portsc);
// Whether bcdUSB's major byte is 3, and whether its minor byte is 0x20.
void ZelHelper_IsValidSuperSpeedVersionNumber(const ZEL_USB_DEVICE_DESCRIPTOR& descriptor, bool& majorIs3,
                                              bool& minorIs20);
