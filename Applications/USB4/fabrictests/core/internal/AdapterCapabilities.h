#pragma once
// Where an adapter's capability of a kind sits, as the sideband access looks
// for its port's mailbox.
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>

// The dword offset of the adapter's first capability with this id in its
// "PORT" space, or 0 when it has none. A failed read throws from the HAL.
std::uint8_t AdapterCapabilityOffset(const char* route, std::uint8_t adapter, ECapabilityID id);
