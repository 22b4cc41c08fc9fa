#pragma once
// The process-wide PCI configuration access over one shared
// PravikDriverWrapper: 32-bit reads and writes, segment selection, rescans
// and searches for functions by device identifier. Results are 1 for
// success and 0 for failure unless a function says otherwise; nothing here
// throws.

#include "fabricsvc/pci/PravikDriverWrapper.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where a function sits on its segment.
struct PravikPCIDeviceLocation
{
    static constexpr std::uint32_t kBusMask = 0x000000FF;
    static constexpr unsigned kDeviceShift = 8;
    static constexpr std::uint32_t kDeviceMask = 0x00001F00;
    static constexpr unsigned kFunctionShift = 13;
    static constexpr std::uint32_t kFunctionMask = 0x0000E000;

    std::uint32_t value = 0;

    static constexpr PravikPCIDeviceLocation Of(std::uint32_t bus, std::uint32_t device, std::uint32_t function)
    {
        return {(bus & kBusMask) | ((device << kDeviceShift) & kDeviceMask)
                | ((function << kFunctionShift) & kFunctionMask)};
    }
    constexpr std::uint32_t Bus() const { return value & kBusMask; }
    constexpr std::uint32_t Device() const { return (value & kDeviceMask) >> kDeviceShift; }
    constexpr std::uint32_t Function() const { return (value & kFunctionMask) >> kFunctionShift; }
};

// One node of a device search list.
struct PciDeviceDesc
{
    std::uint16_t deviceId = 0;
    std::uint16_t secondId = 0; // kept, not compared
    PciDeviceDesc* next = nullptr;
};

namespace core {

// Shares the wrapper and selects the segment. 0 when the module was already
// initialised (the new wrapper stays stored) or the wrapper is empty.
std::uint32_t Core_Init(std::shared_ptr<PravikDriverWrapper> wrapper, std::uint16_t segment);
// Empties the location list and frees the wrapper's access object; always 1.
std::uint32_t Core_Release();
// Permits (true) or forbids (false) every access below, and nothing else.
void Core_Reinitialize(bool initialized);

// Dword dwordIndex (byte offset 4 x dwordIndex) of a function's space on the
// selected segment. An index past the space is refused before any access.
std::uint32_t Core_ReadPciConfig32(unsigned bus, unsigned device, unsigned function, unsigned dwordIndex,
                                   unsigned* value);
// With a mask other than 0xFFFFFFFF only the bits set in mask change.
std::uint32_t Core_WritePciConfig32(unsigned bus, unsigned device, unsigned function, unsigned dwordIndex,
                                    unsigned value, unsigned mask);
std::uint32_t Core_SetPCIESegmentNum(unsigned segment);
std::uint32_t Core_RescanPCIBus();

// The selected host's identity; none is kept, so always 0xFFFFFFFF.
std::uint32_t getSelectedHostDeviceVendorID();
// The 16 header bytes the last search selected; zero until one did.
std::uint8_t* getSelectedDevicePCIHeader();

// Walk every bus, device and function; at each function with this device
// identifier read 16 header bytes into the selected header (the last match
// wins). 1 when the walk completed, 0 when a read failed.
std::uint32_t getSelectedPCIHeader(std::uint16_t deviceId);
// As getSelectedPCIHeader, reading length bytes at offset into buffer. 1 also
// when no function has the identifier (buffer untouched); 0 when a read
// failed or offset and length pass the configuration space. Callers must look
// at the result: the HAL's header read (HALGetPCIHeader, still to come) turns
// 0 into 0x80000000.
std::uint32_t getPCIHeader(std::uint16_t deviceId, void* buffer, std::uint32_t offset, std::uint32_t length);

// Rescans, then rebuilds list with every present function in walk order.
// Callers pass DeviceLocations(), the list Core_FindPciDevice searches.
std::uint32_t scanPCIBus(std::vector<PravikPCIDeviceLocation>& list);
std::vector<PravikPCIDeviceLocation>& DeviceLocations();

// Search lists: PciDeviceDesc nodes behind a void pointer.
std::uint32_t Core_CreateDeviceDescList(void** list, std::uint16_t deviceId, std::uint16_t secondId);
std::uint32_t Core_AddItemToDeviceDescList(void* list, std::uint16_t deviceId, std::uint16_t secondId);
// 1 when at least one node was freed.
std::uint32_t Core_FreeDeviceDescList(void* list);
// Finds a listed function whose device identifier is in the search list.
// result: the location in bits 31:16, its index in the list in bits 15:0.
std::uint32_t Core_FindPciDevice(void* list, std::uint32_t* result);

} // namespace core
