#pragma once
// The exerciser's generation setting, as its configuration files take it.
#include <cstdint>

enum ConfigSpeed : std::uint32_t
{
    CONFIG_SPEED_GEN2 = 0,
    CONFIG_SPEED_GEN3 = 1,
    CONFIG_SPEED_GEN4 = 2,
};
