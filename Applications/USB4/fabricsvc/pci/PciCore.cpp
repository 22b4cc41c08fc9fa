/*
 * Keeps one wrapper, an initialized flag, a selected header and a location list for the whole
 * process. Core_Init stores the wrapper and sets the flag; the wrapper must then be rescanned
 * before it knows any function. Core_FindPciDevice searches the stored locations, so scanPCIBus
 * has to fill DeviceLocations() first, while the header searches walk the whole segment and ignore
 * that list. Wrapper statuses, where 0 is success, become 1 for success and 0 for failure here.
 */
#include "fabricsvc/pci/PciCore.h"

#include "fabricsvc/pci/PciConfigSpace.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// The reverse of the wrapper's convention: its kSuccess is 0. Functions that return a comparison
// with kSuccess rely on true converting to 1.
constexpr std::uint32_t kFailure = 0;
constexpr std::uint32_t kDone = 1;

constexpr unsigned kBuses = 256;
constexpr unsigned kDevices = 32;
constexpr unsigned kFunctions = 8;
constexpr std::uint32_t kHeaderBytes = 16;

// The module reads no device that a wrapper status says is not there.
constexpr bool IsAbsent(std::uint32_t status)
{
    return status == 2 || status == PravikDriverWrapper::kNoSuchFunction;
}

// Among several matches of one search, a later match with one of these
// device identifiers replaces the earlier selection.
constexpr std::array<std::uint16_t, 6> kPreferredDeviceIds{0x8A0D, 0x8AA0, 0x8AB0, 0x15E8, 0x15EB, 0x15EF};

// A match of these identifiers selects the header of a companion function.
struct HeaderSource
{
    std::uint16_t matched;
    std::uint16_t headerFrom;
};
constexpr std::array<HeaderSource, 3> kHeaderSources{{{0x15EB, 0x15EA}, {0x15EF, 0x15EA}, {0x15E8, 0x15E7}}};

struct CoreState
{
    std::shared_ptr<PravikDriverWrapper> wrapper;
    bool initialized = false;
    std::array<std::uint8_t, kHeaderBytes> selectedHeader{};
    std::vector<PravikPCIDeviceLocation> locations;
};

CoreState g_Core;

// The wrapper, while the module permits access.
PravikDriverWrapper* Enabled()
{
    // Null covers both a cleared flag and an empty wrapper, so callers need one test; setting the
    // flag with Core_Reinitialize while no wrapper is stored still permits nothing.
    return g_Core.initialized ? g_Core.wrapper.get() : nullptr;
}

std::uint32_t ReadDword0(PravikDriverWrapper& wrapper, PravikPCIDeviceLocation at, std::uint32_t& dword0)
{
    return wrapper.Pravik_ReadPCI(at.Bus(), at.Device(), at.Function(), 0, sizeof dword0, &dword0);
}

// Reads dword 0 at every location of the segment and hands each present
// function to visit, which returns false to end the walk as failed. 1 when
// the walk completed, 0 when a read or visit failed.
template <typename Visit>
std::uint32_t WalkBuses(PravikDriverWrapper& wrapper, Visit const& visit)
{
    // Visits 256 x 32 x 8 = 65536 locations. Most cost no configuration access, since the wrapper
    // answers kNoSuchFunction from its device list.
    for (unsigned bus = 0; bus < kBuses; ++bus) {
        for (unsigned device = 0; device < kDevices; ++device) {
            for (unsigned function = 0; function < kFunctions; ++function) {
                auto const at = PravikPCIDeviceLocation::Of(bus, device, function);
                std::uint32_t dword0 = 0;
                std::uint32_t const status = ReadDword0(wrapper, at, dword0);
                if (IsAbsent(status))
                    continue;
                // Only absence is skipped. A wrapper whose access object was freed answers
                // kAccessFailed, which ends the walk at the first location; one that has an access
                // object but was never scanned reports every location absent, and the walk
                // completes with 1.
                if (status != PravikDriverWrapper::kSuccess || !visit(at, dword0))
                    return kFailure;
            }
        }
    }
    return kDone;
}

// Reads length bytes at offset of every function with this device
// identifier into buffer; the last match's bytes stay.
std::uint32_t ReadHeaderOfMatches(std::uint16_t deviceId, void* buffer, std::uint32_t offset, std::uint32_t length)
{
    PravikDriverWrapper* const wrapper = g_Core.wrapper.get();
    // The range is checked before the walk, because a search without a match never reaches the
    // wrapper's own check and would report success for a bad range.
    if (wrapper == nullptr || !pci_config::Fits(offset, length))
        return kFailure;
    return WalkBuses(*wrapper, [&](PravikPCIDeviceLocation at, std::uint32_t dword0) {
        // A function with another identifier returns true so that the walk goes on; the read runs
        // only on a match. A null buffer or an offset that is no multiple of 4 is refused by the
        // wrapper, and so fails only once something matches.
        return pci_config::DeviceIdOf(dword0) != deviceId
            || wrapper->Pravik_ReadPCI(at.Bus(), at.Device(), at.Function(), offset, length, buffer)
                   == PravikDriverWrapper::kSuccess;
    });
}

std::unique_ptr<PciDeviceDesc> NewDesc(std::uint16_t deviceId, std::uint16_t secondId)
{
    // The nothrow form yields null when memory runs out, which the list functions report as 0
    // instead of throwing.
    return std::unique_ptr<PciDeviceDesc>(new (std::nothrow) PciDeviceDesc{deviceId, secondId, nullptr});
}

template <std::size_t N>
constexpr bool Contains(std::array<std::uint16_t, N> const& ids, std::uint16_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

namespace core {

std::uint32_t Core_Init(std::shared_ptr<PravikDriverWrapper> wrapper, std::uint16_t segment)
{
    g_Core.wrapper = std::move(wrapper);
    if (g_Core.initialized || g_Core.wrapper == nullptr)
        return kFailure;
    // A 16-bit segment widens to at most 65535, so it can never become the all-segments value;
    // Core_SetPCIESegmentNum takes 32 bits and can select it.
    g_Core.wrapper->Pravik_SetPCIESegmentNum(segment);
    g_Core.initialized = true;
    return kDone;
}

std::uint32_t Core_Release()
{
    g_Core.locations.clear();
    if (g_Core.initialized) {
        if (g_Core.wrapper != nullptr)
            g_Core.wrapper->Pravik_FreeResources();
        // The wrapper itself stays stored. If Core_Reinitialize sets the flag again, accesses
        // still fail until a rescan opens a new access object.
        g_Core.initialized = false;
    }
    return kDone;
}

void Core_Reinitialize(bool initialized)
{
    g_Core.initialized = initialized;
}

std::uint32_t Core_ReadPciConfig32(unsigned bus, unsigned device, unsigned function, unsigned dwordIndex,
                                   unsigned* value)
{
    PravikDriverWrapper* const wrapper = Enabled();
    // Index 1023 gives offset 4092, the last dword that fits. From 1024 on the offset is 4096,
    // which Fits refuses, so a huge index cannot wrap round to a valid register.
    std::uint32_t const offset = pci_config::DwordOffset(dwordIndex);
    if (wrapper == nullptr || !pci_config::Fits(offset, sizeof *value))
        return kFailure;
    return wrapper->Pravik_ReadPCI(bus, device, function, offset, sizeof *value, value)
        == PravikDriverWrapper::kSuccess;
}

std::uint32_t Core_WritePciConfig32(unsigned bus, unsigned device, unsigned function, unsigned dwordIndex,
                                    unsigned value, unsigned mask)
{
    PravikDriverWrapper* const wrapper = Enabled();
    std::uint32_t const offset = pci_config::DwordOffset(dwordIndex);
    if (wrapper == nullptr || !pci_config::Fits(offset, sizeof value))
        return kFailure;
    // Bits outside the mask are written back as just read: old 0x11223344, value 0xAABBCCDD and
    // mask 0x0000FFFF give 0x1122CCDD. A full mask needs no read, and a failed read prevents the
    // write.
    if (mask != 0xFFFFFFFF) {
        std::uint32_t old = 0;
        if (wrapper->Pravik_ReadPCI(bus, device, function, offset, sizeof old, &old) != PravikDriverWrapper::kSuccess)
            return kFailure;
        value = (value & mask) | (old & ~mask);
    }
    return wrapper->Pravik_WritePCI(bus, device, function, offset, value) == PravikDriverWrapper::kSuccess;
}

std::uint32_t Core_SetPCIESegmentNum(unsigned segment)
{
    PravikDriverWrapper* const wrapper = Enabled();
    return wrapper != nullptr && wrapper->Pravik_SetPCIESegmentNum(segment) == PravikDriverWrapper::kSuccess;
}

std::uint32_t Core_RescanPCIBus()
{
    PravikDriverWrapper* const wrapper = Enabled();
    // Renews the wrapper's device list only; the stored locations keep their old content until
    // scanPCIBus rebuilds them.
    return wrapper != nullptr && wrapper->Pravik_RescanPciBus() == PravikDriverWrapper::kSuccess;
}

std::uint32_t getSelectedHostDeviceVendorID()
{
    return 0xFFFFFFFF;
}

std::uint8_t* getSelectedDevicePCIHeader()
{
    // Points into the process-wide state, so the bytes change in place when a later search selects
    // another header.
    return g_Core.selectedHeader.data();
}

std::uint32_t getSelectedPCIHeader(std::uint16_t deviceId)
{
    return ReadHeaderOfMatches(deviceId, g_Core.selectedHeader.data(), 0, kHeaderBytes);
}

std::uint32_t getPCIHeader(std::uint16_t deviceId, void* buffer, std::uint32_t offset, std::uint32_t length)
{
    return ReadHeaderOfMatches(deviceId, buffer, offset, length);
}

std::uint32_t scanPCIBus(std::vector<PravikPCIDeviceLocation>& list)
{
    PravikDriverWrapper* const wrapper = g_Core.wrapper.get();
    if (wrapper == nullptr || wrapper->Pravik_RescanPciBus() != PravikDriverWrapper::kSuccess)
        return kFailure;
    // Cleared only after the rescan succeeded, so a failed rescan leaves the caller's list as it
    // was.
    list.clear();
    return WalkBuses(*wrapper, [&](PravikPCIDeviceLocation at, std::uint32_t dword0) {
        // A function can be in the wrapper's list and yet read as all ones; it does not answer as
        // present and is left out.
        if (dword0 != pci_config::kNoFunction)
            list.push_back(at);
        return true;
    });
}

std::vector<PravikPCIDeviceLocation>& DeviceLocations()
{
    return g_Core.locations;
}

std::uint32_t Core_CreateDeviceDescList(void** list, std::uint16_t deviceId, std::uint16_t secondId)
{
    if (list == nullptr)
        return kFailure;
    *list = nullptr;
    // The caller's pointer is already null at this point, so a refused call leaves no old list
    // behind it. On success the caller owns the nodes and gives them back through
    // Core_FreeDeviceDescList.
    if (!g_Core.initialized)
        return kFailure;
    *list = NewDesc(deviceId, secondId).release();
    return *list != nullptr;
}

std::uint32_t Core_AddItemToDeviceDescList(void* list, std::uint16_t deviceId, std::uint16_t secondId)
{
    if (list == nullptr)
        return kFailure;
    // The argument must be the head that Core_CreateDeviceDescList returned, or a later node of
    // its chain; the new node goes after the last one, keeping the order of insertion.
    auto* last = static_cast<PciDeviceDesc*>(list);
    while (last->next != nullptr)
        last = last->next;
    last->next = NewDesc(deviceId, secondId).release();
    return last->next != nullptr;
}

std::uint32_t Core_FreeDeviceDescList(void* list)
{
    auto* node = static_cast<PciDeviceDesc*>(list);
    if (node == nullptr)
        return kFailure;
    // The temporary owner is destroyed at the end of the statement, after next has been read, so
    // each node is freed without being touched again.
    while (node != nullptr)
        node = std::unique_ptr<PciDeviceDesc>(node)->next;
    return kDone;
}

std::uint32_t Core_FindPciDevice(void* list, std::uint32_t* result)
{
    PravikDriverWrapper* const wrapper = Enabled();
    if (wrapper == nullptr || list == nullptr || result == nullptr || g_Core.locations.empty())
        return kFailure;
    std::size_t matches = 0;
    std::size_t selected = 0;
    for (std::size_t index = 0; index < g_Core.locations.size(); ++index) {
        PravikPCIDeviceLocation const at = g_Core.locations[index];
        for (auto* node = static_cast<PciDeviceDesc const*>(list); node != nullptr; node = node->next) {
            std::uint32_t dword0 = 0;
            // A location that cannot be read is passed over rather than failing the search, unlike
            // in WalkBuses.
            if (ReadDword0(*wrapper, at, dword0) != PravikDriverWrapper::kSuccess)
                continue;
            std::uint16_t const id = pci_config::DeviceIdOf(dword0);
            if (id != node->deviceId)
                continue;
            // The first match is selected, and later ones replace it only with a preferred
            // identifier. If the list holds 0x1234 and 0x15EB, matches of 0x1234 at index 2,
            // 0x15EB at 5 and 0x1234 at 7 select index 5.
            if (matches++ == 0 || Contains(kPreferredDeviceIds, id))
                selected = index;
            // Matching 0x15EB, for example, walks the bus for 0x15EA and puts that function's 16
            // bytes in the selected header. With no such companion the header keeps its content
            // and the search goes on.
            for (HeaderSource const& source : kHeaderSources) {
                if (source.matched == id)
                    getSelectedPCIHeader(source.headerFrom);
            }
        }
    }
    // Without a match the result is not written. Otherwise bus 3, device 2, function 0 has
    // location value 0x0203, and at index 5 the result is 0x02030005.
    if (matches == 0)
        return kFailure;
    *result = (g_Core.locations[selected].value << 16) | static_cast<std::uint32_t>(selected & 0xFFFF);
    return kDone;
}

} // namespace core
