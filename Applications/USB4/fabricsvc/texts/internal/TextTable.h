#pragma once
// A value-to-text table and its lookup.

#include <cstdint>
#include <span>

struct ValueText
{
    std::uint32_t value;
    char const* text;
};

// The text of value, or null when the table has none.
inline char const* FindText(std::span<ValueText const> table, std::uint32_t value)
{
    for (ValueText const& row : table)
        if (row.value == value)
            return row.text;
    return nullptr;
}
