#pragma once
// A router's route string: the adapter to leave by at each level on the way
// down from the host router, level 1 first, at most seven levels; the first
// level of 0 ends it. On the wire it is 8 bytes, big-endian: the CM bit in
// bit 63, level 7 in bits 55:48 ... level 1 in bits 7:0. Written into
// ROUTER_CS_2 and ROUTER_CS_3 it is the router's Topology ID.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace fabric {

inline constexpr unsigned kRouteLevels = 7;
inline constexpr std::uint64_t ROUTE_CM = 1ULL << 63;
inline constexpr std::uint64_t ROUTE_LEVELS_MASK = 0x00FFFFFFFFFFFFFFULL;

class Route
{
public:
    Route() = default;
    // Levels 1, 2, ... in order.
    Route(std::initializer_list<std::uint8_t> levels);
    // Bits 55:0 of a route string; the CM bit and bits 62:56 are not part of it.
    static Route FromValue(std::uint64_t value);
    // The 8 bytes of a packet's route string.
    static Route FromBytes(std::span<const std::uint8_t, 8> bytes);

    // Level 1 to 7; the raw byte, which a valid route keeps below 64.
    std::uint8_t level(unsigned level) const { return m_Levels[level - 1]; }
    // The number of non-zero levels counted from level 1.
    unsigned depth() const;
    Route child(std::uint8_t adapter) const;
    Route parent() const;
    // The route string without the CM bit, or with it.
    std::uint64_t value(bool cm = false) const;
    void toBytes(std::span<std::uint8_t, 8> bytes, bool cm) const;
    // Seven numbers, level 7 first, separated by single spaces.
    std::string text() const;
    // The same text held in place, for a text built in one string: it names every packet's route.
    struct Text {
        std::array<char, kRouteLevels * 4> chars;
        std::size_t size;
        std::string_view view() const { return {chars.data(), size}; }
    };
    Text textInPlace() const;

    bool operator==(const Route& other) const = default;

private:
    std::array<std::uint8_t, kRouteLevels> m_Levels{};
};

} // namespace fabric
