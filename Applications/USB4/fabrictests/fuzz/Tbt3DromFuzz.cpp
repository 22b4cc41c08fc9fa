// Flash bytes as a TBT3-compatible router might hold them, through the TBT3
// DROM walk: every length, entry layout and address near the flash's end must
// end the walk within the flash, by an entry list or a refusal.
#include "fabrictests/tbt3/Tbt3DromEntries.h"
#include "groundwork/ZelException.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes place the DROM; the rest is the flash from there on, erased beyond.
    const auto at = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    std::vector<std::uint8_t> flash(0x10000, 0xFF);
    for (std::size_t i = 2; i < size && i - 2 < flash.size(); ++i)
        flash[(at + i - 2) & 0xFFFF] = data[i];
    Tbt3DromImage image;
    try {
        ReadTbt3Drom([&flash](std::uint16_t address) {
            return static_cast<std::uint16_t>(flash[address] | (flash[(address + 1) & 0xFFFF] << 8));
        }, at, image, [](const std::string&) {});
    } catch (const ZelRunTimeException&) {
        // An adapter entry of a length no kind has.
    }
    return 0;
}
