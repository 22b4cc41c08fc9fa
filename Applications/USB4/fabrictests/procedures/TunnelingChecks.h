#pragma once
// Checks that tunnelling tests share: whether a router is ready to tunnel a
// protocol, the names of buffer allocation parameters, the loopback data
// received on a host-interface ring, and the USB 3 device tunnelled through
// the link.
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "hostchecks/suite/TestTypes.h"

#include <cstdint>

class CXhciDevice;

// The unit of the incrementing pattern compareSentAndReceiveData expects.
enum PATTERN_SIZE : std::uint32_t
{
    PATTERN_DWORDS = 0,
    PATTERN_BYTES = 1,
};

// Buffer allocation parameter ids (low 16 bits of a parameter dword).
inline constexpr std::uint16_t BA_MAX_USB3_GEN_X = 1;
inline constexpr std::uint16_t BA_MIN_DP_AUX = 2;
inline constexpr std::uint16_t BA_MIN_DP_MAIN = 3;
inline constexpr std::uint16_t BA_MAX_PCIE = 4;
inline constexpr std::uint16_t BA_MAX_HI = 5;
inline constexpr std::uint16_t BA_MAX_USB3_GEN_T = 6;

// The protocol's tunnelling bit (PCIe, USB3 Gen X, Gen T) and Configuration Ready.
bool IsTunnelingEnabled(sv_wrapper route, EUSB4AdapterType type);
// "baMaxUSB3GenX" ... "baMaxUSB3GenT", else "Reserved".
CSafeString GetBufferAllocationParameterName(std::uint16_t id);
// "USB3 Gen X" ... "USB3 Gen T", else "Reserved".
CSafeString GetPathTypeFromBufferAllocationParameter(std::uint16_t id);
// Every data packet on the ring starts with the pattern of size bytes; a
// shorter payload is a mismatch.
bool compareSentAndReceiveData(std::uint16_t ring, std::uint32_t size, PATTERN_SIZE unit);
// Every data packet on the ring is exactly size bytes of incrementing doublewords, the bytes
// past the last whole one zero: nothing of a frame's tail may be lost, added or changed.
bool compareSentAndReceiveWholeData(std::uint16_t ring, std::uint32_t size);
// Types 32, 33 and 34; the device chosen (made the helper's device under test), or null.
CXhciDevice* VerifyTunneledDeviceAttached(EZelTestTypes type);
