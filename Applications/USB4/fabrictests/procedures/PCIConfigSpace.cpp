#include "fabrictests/procedures/PCIConfigSpace.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/pci/PciCore.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace {

constexpr unsigned int kCapabilitiesPointerDword = 13;
constexpr unsigned int kPCIConfigSpacePointerMask = 0xFF;
constexpr unsigned int kPointerDwordMask = 0xFC;
constexpr unsigned int kPCIConfigSpaceNoFunction = 0xFFFFFFFF;
constexpr unsigned int kStandardIdMask = 0xFF;
constexpr unsigned int kStandardNextShift = 10;
constexpr unsigned int kStandardNextMask = 0x3F;
constexpr unsigned int kExtendedStart = 64;
constexpr unsigned int kExtendedIdMask = 0xFFFF;
constexpr unsigned int kExtendedNextShift = 22;
// What fits the spaces: the walks end there even when a list loops.
constexpr unsigned int kStandardEntries = 48;
constexpr unsigned int kExtendedEntries = 960;

constexpr unsigned int kLtssmShift = 25;
constexpr unsigned int kLtssmMask = 0xF;
constexpr auto kRxDetectTime = std::chrono::milliseconds(100);
constexpr auto kRxDetectPoll = std::chrono::milliseconds(10);

[[noreturn]] void NoList()
{
    CAppState::Log()->Warning("No Capabilities Found.");
    throw TEST_STATUS_ABORT;
}

// The first dword of the capability in the standard list, or nothing.
std::optional<unsigned int> FindStandard(unsigned int bus, unsigned int device, unsigned int function,
                                         unsigned int firstEntry, unsigned int capabilityId)
{
    unsigned int entry = firstEntry;
    for (unsigned int walked = 0; entry != 0 && walked < kStandardEntries; ++walked) {
        const unsigned int header = readPciConfigDword(bus, device, function, entry);
        if (header == kPCIConfigSpaceNoFunction)
            return std::nullopt;
        if ((header & kStandardIdMask) == capabilityId)
            return entry;
        entry = (header >> kStandardNextShift) & kStandardNextMask;
    }
    return std::nullopt;
}

std::optional<unsigned int> FindExtended(unsigned int bus, unsigned int device, unsigned int function,
                                         unsigned int capabilityId)
{
    unsigned int entry = kExtendedStart;
    for (unsigned int walked = 0; entry != 0 && walked < kExtendedEntries; ++walked) {
        const unsigned int header = readPciConfigDword(bus, device, function, entry);
        if (header == kPCIConfigSpaceNoFunction)
            return std::nullopt;
        if ((header & kExtendedIdMask) == capabilityId)
            return entry;
        entry = header >> kExtendedNextShift;
    }
    return std::nullopt;
}

// The capability as isPCIeCapabilityExist finds it; a missing standard list throws.
std::optional<unsigned int> FindCapability(unsigned int bus, unsigned int device, unsigned int function,
                                           unsigned int capabilityId, bool extended)
{
    if (extended)
        return FindExtended(bus, device, function, capabilityId);
    const unsigned int pointer = readPciConfigDword(bus, device, function, kCapabilitiesPointerDword) & kPCIConfigSpacePointerMask;
    if (pointer == 0)
        NoList();
    return FindStandard(bus, device, function, (pointer & kPointerDwordMask) / 4, capabilityId);
}

unsigned int FoundCapability(unsigned int bus, unsigned int device, unsigned int function, unsigned int capabilityId,
                             bool extended)
{
    if (const std::optional<unsigned int> entry = FindCapability(bus, device, function, capabilityId, extended))
        return *entry;
    CAppState::Log()->Warning("PCIe Capability was not Found.");
    throw TEST_STATUS_ABORT;
}

} // namespace

// A read that no function answers counts as all ones, as on the bus itself.
unsigned int readPciConfigDword(unsigned int bus, unsigned int device, unsigned int function, unsigned int dword)
{
    unsigned int value = kPCIConfigSpaceNoFunction;
    if (core::Core_ReadPciConfig32(bus, device, function, dword, &value) != 1)
        return kPCIConfigSpaceNoFunction;
    return value;
}

unsigned short getPcieAdapterCapability(sv_wrapper route, std::uint8_t adapter)
{
    const std::string routeText(route.data(), route.size());
    unsigned int dword1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(routeText.c_str(), adapter, "PORT", 1, &dword1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    USB4_CAPABILITY capability;
    ConfigurationSpaceAccess::getCapability(routeText.c_str(), adapter, "PORT", capability,
                                            static_cast<unsigned short>(dword1 & 0xFF), PROTOCOL_ADAPTER_CAPABILITY,
                                            false);
    return capability.offset;
}

void getPCIeCapability(unsigned int bus, unsigned int device, unsigned int function, unsigned int dwordOffset,
                       unsigned int* out)
{
    const unsigned int pointerDword = readPciConfigDword(bus, device, function, kCapabilitiesPointerDword);
    if (pointerDword == kPCIConfigSpaceNoFunction)
        return;
    const unsigned int pointer = pointerDword & kPCIConfigSpacePointerMask;
    if (pointer == 0)
        NoList();
    if ((pointer & kPointerDwordMask) != 0)
        if (const std::optional<unsigned int> entry =
                FindStandard(bus, device, function, (pointer & kPointerDwordMask) / 4, PCI_EXPRESS_CAPABILITY_ID)) {
            *out = readPciConfigDword(bus, device, function, *entry + dwordOffset);
            return;
        }
    CAppState::Log()->Warning("No PCIe Capabilities Found.");
    *out = 0;
}

bool isPCIeCapabilityExist(unsigned int bus, unsigned int device, unsigned int function, unsigned int capabilityId,
                           bool extended)
{
    return FindCapability(bus, device, function, capabilityId, extended).has_value();
}

void getCapabilityFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                      unsigned int capabilityId, unsigned int dwordOffset, bool extended,
                                      unsigned int* out)
{
    const unsigned int entry = FoundCapability(bus, device, function, capabilityId, extended);
    *out = readPciConfigDword(bus, device, function, entry + dwordOffset);
}

void setCapabilityFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                      unsigned int capabilityId, unsigned int dwordOffset, bool extended,
                                      unsigned int value, unsigned int mask)
{
    const unsigned int entry = FoundCapability(bus, device, function, capabilityId, extended);
    core::Core_WritePciConfig32(bus, device, function, entry + dwordOffset, value, mask);
}

unsigned int WaitForPcieRxDetect(sv_wrapper route, std::uint8_t adapter, std::uint32_t capabilityDword)
{
    ZelLogger& log = *CAppState::Log();
    const std::string routeText(route.data(), route.size());
    const Clock::time_point deadline = Clock::now() + kRxDetectTime;
    log.Info("Polling for PCIe RX Detect...");
    for (;;) {
        const Clock::time_point readAt = Clock::now();
        unsigned int dword = 0;
        HALReadDwordFromUSB4ConfigurationSpace(routeText.c_str(), adapter, "PORT",
                                               static_cast<unsigned short>(capabilityDword), &dword, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        const unsigned int code = (dword >> kLtssmShift) & kLtssmMask;
        log.Info("%s adapter %u LTSSM = %s (%u)", routeText, static_cast<unsigned int>(adapter),
                 PCIE_LTSSM_String(code), code);
        if (code == 0)
            return 0;
        Clock::sleep_for(kRxDetectPoll);
        if (readAt > deadline) {
            log.Fail("[%s] adapter %u LTSSM = %s (%u).  Expected RX Detect.", routeText,
                     static_cast<unsigned int>(adapter), PCIE_LTSSM_String(code), code);
            return code;
        }
    }
}
