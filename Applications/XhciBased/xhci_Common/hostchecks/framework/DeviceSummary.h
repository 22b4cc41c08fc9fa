#pragma once
// The parts of the Device Summary: one device's summary and, for a hub, its
// characteristics, which ports are internal, and the power of what hangs on them.
#include "buskit/ReturnCode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CXhciDevice;
class CXhciHelper;

// One downstream port of a summarized hub; entry 0 of a table carries nothing.
struct SummaryPort {
    bool embedded = false;
    CXhciDevice* device = nullptr;
};

// The summary of the helper's device under test (and, for a hub, of the
// devices on its internal ports); the device under test is the same after.
void SummarizeDevice();
// The hub's power switching, over-current protection, TT think time and
// port indicators, whether it is compound and how many ports it has.
void LogHubCharacteristics(std::uint16_t bcdUSB, const std::uint8_t* hubDescriptor);
// For a compound hub or one with internal ports: the table of its ports and
// the maximum power of what hangs on them, summed into the two totals (mA).
void SummaryHubPortPower(CXhciHelper& helper, std::uint16_t bcdUSB, const std::uint8_t* hubDescriptor,
                         std::vector<SummaryPort>& ports, std::uint8_t& portCount, bool& powerFailure,
                         std::uint16_t& allTotal, std::uint16_t& embeddedTotal);
// The device under test's maximum power in mA (and, for a compound hub, that
// of the devices on its ports: internal ones only when asked).
RETURN_CODE SummaryDeviceMaxPower(CXhciHelper& helper, std::uint16_t& power, bool embeddedOnly);
// The DeviceRemovable bitmap of a hub descriptor (bit n: the device on port n
// is not removable) and its length in bytes, by the hub's bcdUSB.
struct RemovableBitmap {
    const std::uint8_t* bytes;
    std::size_t length;
};
RemovableBitmap RemovableOf(std::uint16_t bcdUSB, const std::uint8_t* hubDescriptor);
// Whether bit n is set in the bytes (false beyond them).
bool BitNumberSet(std::uint8_t bit, const std::uint8_t* bytes, std::size_t length);
// The numbers 1 to count whose bit equals the value, ascending, joined by ", "
// (bits beyond the length read as clear).
std::string Bitset2NumberList(const std::uint8_t* bytes, std::size_t length, std::uint8_t count, bool value);
