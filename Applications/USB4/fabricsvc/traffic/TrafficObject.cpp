#include "fabricsvc/traffic/TrafficObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void* ITrafficObject::MemCpyDwordRev(void* destination, void const* source, unsigned long length)
{
    if (length == 0)
        return destination;
    std::memmove(destination, source, length);
    auto* bytes = static_cast<std::uint8_t*>(destination);
    for (unsigned long dword = 0; dword < length / 4; ++dword)
        std::reverse(bytes + 4 * dword, bytes + 4 * dword + 4);
    return destination;
}
