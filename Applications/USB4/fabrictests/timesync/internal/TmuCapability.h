#pragma once
// Where a space's TMU capability starts: its capability list walked from the
// pointer in dword 1 (read before, as the accessors log around it).
#include "TmuCapabilityFields.h"

#include "fabricsvc/capability/ConfigurationSpaceAccess.h"

#include <cstdint>
#include <optional>

inline std::optional<std::uint8_t> TmuCapabilityOffset(char const* route, unsigned char adapter, char const* space,
                                                       std::uint32_t cs1)
{
    ConfigurationSpaceAccess access;
    const auto& capabilities =
        access.getCapabilities(route, adapter, space, static_cast<unsigned short>(tmuregs::kFirstCapability.Get(cs1)));
    const std::optional<std::uint32_t> index = access.getTMUCapabilityIndex();
    if (!index)
        return std::nullopt;
    return static_cast<std::uint8_t>(capabilities[*index].offset);
}
