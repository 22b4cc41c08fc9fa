/*
 * Answers two questions about a router from its configuration space: which USB4 version it
 * reports, and at which offset of an adapter's space a given capability starts. Both read single
 * dwords through ReadDword and keep no state between calls. They differ on failure: an unreadable
 * or unknown version throws, while a capability that is not in the list gives offset 0.
 */
#include "internal/RouterQueries.h"

#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <bitset>
#include <exception>
#include <string>

namespace {

constexpr unsigned short ROUTER_CS_4 = 4;
constexpr unsigned kVersionShift = 24;
constexpr std::uint8_t kVersionUsb4_1 = 0x20;
constexpr std::uint8_t kVersionUsb4_2 = 0x40;

constexpr unsigned short kFirstCapabilityPointer = 1;
constexpr std::uint32_t kPointerMask = 0xFF;
constexpr unsigned kIdShift = 8;

std::uint32_t ReadDword(const char* route, std::uint8_t adapter, const char* space, unsigned short offset)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

} // namespace

std::uint32_t RouterUsb4Version(const char* route)
{
    std::uint32_t dword = 0;
    try {
        dword = ReadDword(route, 0, "DEVICE", ROUTER_CS_4);
    } catch (const std::exception& e) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to read the USB4 Version field in %s: %s", route,
                                     e.what());
    }
    // The version is the top byte, major number in the high nibble: 0x40123456 gives 0x40 and so
    // 2, while a top byte of 0x31 matches neither constant and throws as 3.1.
    const auto version = static_cast<std::uint8_t>(dword >> kVersionShift);
    if (version == kVersionUsb4_1)
        return 1;
    if (version == kVersionUsb4_2)
        return 2;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid USB4 Version: %u.%u", unsigned(version >> 4),
                                 unsigned(version & 0xF));
}

std::uint8_t AdapterCapabilityOffset(const char* route, std::uint8_t adapter, ECapabilityID id)
{
    auto pointer = static_cast<std::uint8_t>(ReadDword(route, adapter, "PORT", kFirstCapabilityPointer) & kPointerMask);
    // A list that loops back on itself ends at the first capability met twice.
    std::bitset<256> seen;
    while (pointer != 0 && !seen[pointer]) {
        seen[pointer] = true;
        const std::uint32_t header = ReadDword(route, adapter, "PORT", pointer);
        // Bits 7:0 of a header link to the next capability and bits 15:8 hold its own ID:
        // 0x00000539 is ID 5, with the next entry at 0x39.
        if (((header >> kIdShift) & kPointerMask) == id)
            return pointer;
        pointer = static_cast<std::uint8_t>(header & kPointerMask);
    }
    return 0;
}
