/*
 * Finds a capability in an adapter's PORT configuration space by following the linked list from
 * dword 1 until the ID matches; 0 means the list ended without a match.
 */
#include "internal/AdapterCapabilities.h"

#include "fabricsvc/hal/HALConfigSpace.h"

#include <bitset>

namespace {

constexpr unsigned short kAdapterCapabilitiesFirstCapabilityPointer = 1;
constexpr std::uint32_t kPointerMask = 0xFF;
constexpr unsigned kIdShift = 8;

std::uint32_t ReadDword(const char* route, std::uint8_t adapter, const char* space, unsigned short offset)
{
    // Starts at 0, so a read that stores nothing yields a zero dword.
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

} // namespace

std::uint8_t AdapterCapabilityOffset(const char* route, std::uint8_t adapter, ECapabilityID id)
{
    auto pointer = static_cast<std::uint8_t>(ReadDword(route, adapter, "PORT", kAdapterCapabilitiesFirstCapabilityPointer) & kPointerMask);
    // A list that loops back on itself ends at the first capability met twice.
    std::bitset<256> seen;
    while (pointer != 0 && !seen[pointer]) {
        seen[pointer] = true;
        const std::uint32_t header = ReadDword(route, adapter, "PORT", pointer);
        // Bits 15:8 hold the ID and bits 7:0 the next pointer: header 0x0340 is ID 3, followed by
        // offset 0x40.
        if (((header >> kIdShift) & kPointerMask) == id)
            return pointer;
        pointer = static_cast<std::uint8_t>(header & kPointerMask);
    }
    return 0;
}
