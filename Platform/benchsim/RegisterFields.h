#pragma once
// Bit fields of registers and packet dwords, named by their mask alone: the
// shift is the mask's lowest set bit, so each field is defined once.

#include <bit>
#include <cstdint>

namespace fields {

constexpr unsigned ShiftOf(std::uint32_t mask)
{
    return static_cast<unsigned>(std::countr_zero(mask));
}

// The field's value, shifted down.
constexpr std::uint32_t Get(std::uint32_t word, std::uint32_t mask)
{
    return (word & mask) >> ShiftOf(mask);
}

// A value placed in the field (bits beyond it are cut).
constexpr std::uint32_t Make(std::uint32_t mask, std::uint32_t value)
{
    return (value << ShiftOf(mask)) & mask;
}

// `word` with the field replaced.
constexpr std::uint32_t Replace(std::uint32_t word, std::uint32_t mask, std::uint32_t value)
{
    return (word & ~mask) | Make(mask, value);
}

constexpr std::uint32_t Flag(std::uint32_t word, std::uint32_t bit, bool on)
{
    return on ? (word | bit) : (word & ~bit);
}

} // namespace fields
