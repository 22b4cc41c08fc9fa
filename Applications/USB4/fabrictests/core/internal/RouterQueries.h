#pragma once
// Two small questions the access classes ask a router before they work: its
// USB4 version (a version 2 router announces completions) and where an
// adapter's capability of a kind sits.
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>

// 1 or 2 from the version byte of router space dword 4; throws for any other
// byte and when the read fails.
std::uint32_t RouterUsb4Version(const char* route);

// The dword offset of the adapter's first capability with this id in its
// "PORT" space, or 0 when it has none. A failed read throws from the HAL.
std::uint8_t AdapterCapabilityOffset(const char* route, std::uint8_t adapter, ECapabilityID id);
