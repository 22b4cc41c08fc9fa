#pragma once
// Which ring: its direction and its number (0 to 31).

#include <cstdint>

struct RingID
{
    static constexpr std::uint32_t TRANSMIT = 0;
    static constexpr std::uint32_t RECEIVE = 1;

    std::uint32_t direction = TRANSMIT;
    std::uint16_t number = 0;
};
