#pragma once
// A field of a 32-bit register or header word: where it sits and how wide it
// is. Every layout of this library (ring descriptors, packet headers, switch
// reports, register dumps) is a table of these, so no mask is written twice.

#include <cstdint>

struct BitField
{
    std::uint32_t shift;
    std::uint32_t width;

    constexpr std::uint32_t Max() const { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }
    constexpr std::uint32_t Mask() const { return Max() << shift; }
    constexpr std::uint32_t Get(std::uint32_t word) const { return (word >> shift) & Max(); }
    // Values wider than the field keep only their low bits.
    constexpr std::uint32_t Set(std::uint32_t word, std::uint32_t value) const
    {
        return (word & ~Mask()) | ((value << shift) & Mask());
    }
};

// A single-bit field.
constexpr BitField Bit(std::uint32_t bit) { return BitField{bit, 1}; }
