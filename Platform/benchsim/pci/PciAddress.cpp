#include "benchsim/pci/PciAddress.h"

#include <cstdio>

std::string PciAddress::text() const
{
    char text[24];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", domain, bus, device, function);
    return text;
}

std::optional<PciAddress> PciAddress::Parse(std::string_view text)
{
    // domain:bus:device.function
    const std::size_t colon1 = text.find(':');
    const std::size_t colon2 = text.find(':', colon1 == std::string_view::npos ? colon1 : colon1 + 1);
    const std::size_t dot = text.find('.', colon2 == std::string_view::npos ? colon2 : colon2 + 1);
    if (colon1 == std::string_view::npos || colon2 == std::string_view::npos || dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view parts[4] = {text.substr(0, colon1), text.substr(colon1 + 1, colon2 - colon1 - 1),
                                       text.substr(colon2 + 1, dot - colon2 - 1), text.substr(dot + 1)};
    constexpr std::uint64_t limits[4] = {0xFFFFFFFF, 0xFF, 0x1F, 0x7};
    std::uint64_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (parts[i].empty() || parts[i].size() > 8)
            return std::nullopt;
        for (char c : parts[i]) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return std::nullopt;
            values[i] = values[i] * 16 + static_cast<unsigned>(digit);
        }
        if (values[i] > limits[i])
            return std::nullopt;
    }
    return PciAddress{static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                      static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])};
}
