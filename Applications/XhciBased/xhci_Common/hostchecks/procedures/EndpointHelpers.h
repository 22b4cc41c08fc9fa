#pragma once
// Endpoints of the compliance test device for bulk data tests, and the
// counting patterns their transfers carry.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"

#include <cstdint>

class CEndPoint;
class CXhciTestServices;

// Finds an endpoint with a loopback partner (which the search reserves), sets it up and opens it.
RETURN_CODE CommonGetEndpoint(CXhciTestServices& services, CEndPoint*& endpoint, TS_USB_ENDPOINT_TYPE type,
                              std::uint8_t maxBurst, ZELE_USB_DEVICE_SPEED speed, std::uint16_t maxPacketSize,
                              EUsbDirection direction);
// An OUT endpoint (write) and its loopback partner (read), set up and opened.
RETURN_CODE CommonGetLoopbackPair(CXhciTestServices& services, CEndPoint*& read, TS_USB_ENDPOINT_TYPE readType,
                                  std::uint8_t readBurst, CEndPoint*& write, TS_USB_ENDPOINT_TYPE writeType,
                                  std::uint8_t writeBurst, ZELE_USB_DEVICE_SPEED speed, std::uint16_t maxPacketSize);
// Closes each endpoint given and gives back the loopback partner its search reserved.
void CommonCloseEndpoints(CEndPoint* first, CEndPoint* second);
// The value repeated as little-endian words over count bytes (a partial last word takes its low bytes).
void LoopbackSetPattern(void* buffer, std::uint32_t value, std::uint32_t count);
// Chunk by chunk the pattern of start, start + increment, ...; chunk must not be 0.
void LoopbackSetBuffer(void* buffer, std::uint32_t length, std::uint32_t chunk, std::uint32_t start,
                       std::uint32_t increment);
