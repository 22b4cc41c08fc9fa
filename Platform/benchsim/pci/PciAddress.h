#pragma once
// Where a PCI function sits: domain (segment), bus, device and function.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct PciAddress {
    std::uint32_t domain = 0;
    std::uint32_t bus = 0;
    std::uint32_t device = 0;
    std::uint32_t function = 0;

    friend auto operator<=>(const PciAddress&, const PciAddress&) = default;

    // "0000:00:0d.2"
    std::string text() const;
    // domain:bus:device.function in hexadecimal, each part in its PCI range.
    static std::optional<PciAddress> Parse(std::string_view text);
};
