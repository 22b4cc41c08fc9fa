#pragma once
// Fields in byte buffers (records, descriptors, packets), read and written in
// the byte order their definition gives, never by casting the buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byteorder {

template <typename T>
constexpr T GetLe(const std::uint8_t* bytes)
{
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T>
constexpr void PutLe(std::uint8_t* bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename T>
constexpr T GetBe(const std::uint8_t* bytes)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T>
constexpr void PutBe(std::uint8_t* bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[sizeof(T) - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A word exactly as it lies in memory (host order).
template <typename T>
inline T GetHost(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename T>
inline void PutHost(std::uint8_t* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace byteorder
