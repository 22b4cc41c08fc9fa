#pragma once
// Which buffer allocation parameters a router must return, from the census of
// its adapters: a USB3, DP or PCIe adapter, a second USB4 port or the host
// interface each make their parameter mandatory.
#include "fabrictests/procedures/AdapterLists.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace routerops {

struct AdapterCensus {
    std::uint8_t lanes = 0;
    std::uint8_t dpIn = 0;
    std::uint8_t dpOut = 0; // DP OUT and DP OUT AUX
    std::uint8_t pcie = 0;
    std::uint8_t usb3GenX = 0;
    std::uint8_t usb3GenT = 0;

    unsigned usb4Ports() const { return lanes / 2u; }
    bool severalUsb4Ports() const { return lanes > 2; }
};

AdapterCensus TakeCensus(const std::vector<AdapterListEntry>& adapters);

// The parameters in the order they are counted, reported and verified; their identifiers are 1 to 6.
enum class BufferParameter : std::uint8_t
{
    MaxUsb3GenX = 1,
    MinDpAux,
    MinDpMain,
    MaxPcie,
    MaxHostInterface,
    MaxUsb3GenT,
};
inline constexpr std::size_t kBufferParameterCount = 6;
using BufferParameterSet = std::array<bool, kBufferParameterCount>;

inline std::size_t ParameterSlot(BufferParameter parameter) { return static_cast<std::size_t>(parameter) - 1; }

// Set-up type 0 tests a host router; every other a device router.
BufferParameterSet MandatoryParameters(const AdapterCensus& census, bool hostRouter);

} // namespace routerops
