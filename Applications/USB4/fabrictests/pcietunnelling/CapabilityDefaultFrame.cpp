#include "fabrictests/pcietunnelling/CapabilityDefaultFrame.h"

#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"

namespace {

constexpr auto kResetStepWait = std::chrono::seconds(1);
constexpr unsigned kBusDevices = 32;
constexpr unsigned kDeviceFunctions = 8;
// Host routers whose PCIe ports are root ports of the platform.
constexpr std::uint32_t kRootPortHostProducts[] = {0x9A1B, 0x9A1D};

bool IsBridge(unsigned bus, unsigned device, unsigned function)
{
    const std::uint32_t dword3 = readPciConfigDword(bus, device, function, PCI_HEADER_TYPE_DWORD);
    return ((dword3 >> PCI_HEADER_TYPE_SHIFT) & PCI_HEADER_TYPE_MASK) == PCI_HEADER_TYPE_BRIDGE;
}

// Whether the bridge is one the member checks: the switch's device ID and, where the member reads it, its port type.
bool OfTheSwitch(const CapabilityDefaultTest& test, unsigned bus, unsigned device, unsigned function,
                 std::uint32_t switchDeviceId)
{
    if (readPciConfigDword(bus, device, function, PCI_IDENTITY_DWORD) >> ROUTER_PRODUCT_SHIFT != switchDeviceId)
        return false;
    if (test.portType == 0)
        return true;
    unsigned express = 0;
    getPCIeCapability(bus, device, function, PCIE_CAPABILITIES_INDEX, &express);
    if (express == 0) {
        PcieLog().Warning("No access to capability register.BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function,
                          switchDeviceId);
        return false;
    }
    return PcieDevicePortType(express) == test.portType;
}

void CompareCapability(const CapabilityDefaultTest& test, unsigned bus, unsigned device, unsigned function,
                       TEST_STATUS& status)
{
    unsigned value = 0;
    getCapabilityFromPCIeConfigSpace(bus, device, function, test.capabilityId, 1, true, &value);
    PcieLog().Info("");
    if (value == 0) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), test.passLine);
        PcieLog().Info("BDF:%u.%u.%u", bus, device, function);
        return;
    }
    status = TEST_STATUS_FAIL;
    PcieLog().Info(test.failureLine, value);
    PcieLog().Info("BDF:%u.%u.%u", bus, device, function);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, test.requirement);
}

} // namespace

std::uint32_t RouterConfigDword(const CSafeString& route, unsigned dword)
{
    unsigned value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), 0, "DEVICE", static_cast<unsigned short>(dword), &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

bool IsRootPortHost(const CSafeString& route)
{
    const std::uint32_t product = RouterConfigDword(route, 0) >> ROUTER_PRODUCT_SHIFT;
    for (const std::uint32_t known : kRootPortHostProducts)
        if (product == known)
            return true;
    return false;
}

std::uint32_t SwitchDeviceIdOf(const CSafeString& route, std::uint32_t vifSwitchIds)
{
    constexpr std::uint32_t kNotInTable = 0xFFFFFFFF;
    const std::uint32_t known = PCIeServices::getRouterPCIEDeviceID(route);
    const std::uint32_t declared = vifSwitchIds >> ROUTER_PRODUCT_SHIFT;
    if (known != kNotInTable || declared == 0)
        return known;
    PcieLog().Info("Router %s is not a known product: its PCIe switch device ID 0x%04X is taken from the VIF.",
                   route.get(), declared);
    return declared;
}

void PortDiscoveryFailed(const char* text, TEST_STATUS& status)
{
    PcieLog().Info("");
    PcieLog().Error("%s", text);
    status = TEST_STATUS_ERROR;
    throw TEST_STATUS_ABORT;
}

void DiscoverDeviceSwitch(const CapabilityDefaultTest& test, std::uint32_t switchDeviceId, PCIEPort& mapped,
                          PCIEPort& resetBridge, TEST_STATUS& status)
{
    static constexpr const char* kUpstreamMissing = "RUT PCIe Upstream Port Was Not Found";
    // The host's re-initialisation left the system's list of PCI functions empty; the search reads only what it lists.
    PCIeServices::ScanForHardwareChanges();
    if (!PCIeServices::findPCIEUpstream(switchDeviceId, mapped, PCIeIdMatch::DeviceOnly)) {
        if (!test.missingSwitchThrowsText)
            PortDiscoveryFailed(kUpstreamMissing, status);
        PcieLog().Info("");
        status = TEST_STATUS_ERROR;
        throw ZelRunTimeException(kUpstreamMissing, TEST_STATUS_ABORT);
    }
    if (test.mapsBeforeParent) {
        PCIeServices::mapPCIeDeviceTree(mapped);
        resetBridge = PCIEPort{};
    }
    if (!PCIeServices::findPCIEPortParent(mapped, resetBridge))
        PortDiscoveryFailed("Upstream PCIe Parent Port Was Not Found", status);
    if (!test.mapsBeforeParent)
        PCIeServices::mapPCIeDeviceTree(mapped);
}

void ResetSecondaryBus(const CapabilityDefaultTest& test, const PCIEPort& resetBridge)
{
    const unsigned bus = resetBridge.bus;
    const unsigned device = resetBridge.device;
    const unsigned function = resetBridge.function;
    PcieLog().Info("");
    PcieLog().Info("Enter secondary bus reset from port BDF:%u.%u.%u", bus, device, function);
    PCIeServices::enterSecondaryBusReset(resetBridge);
    if (test.waitsAroundReset)
        Clock::sleep_for(kResetStepWait);
    PcieLog().Info("");
    PcieLog().Info("Exit secondary bus reset from port BDF:%u.%u.%u", bus, device, function);
    PCIeServices::exitSecondaryBusReset(resetBridge);
    if (test.waitsAroundReset)
        Clock::sleep_for(kResetStepWait);
    PcieLog().Info("");
    if (test.heading != nullptr)
        PcieLog().Info(test.heading);
}

bool CheckCapabilityDefaults(const CapabilityDefaultTest& test, const PCIEPort& resetBridge,
                             std::uint32_t switchDeviceId, TEST_STATUS& status)
{
    const std::uint32_t buses =
        readPciConfigDword(resetBridge.bus, resetBridge.device, resetBridge.function, PCI_BUS_NUMBERS_DWORD);
    const unsigned secondary = (buses >> PCI_SECONDARY_BUS_SHIFT) & PCI_BUS_NUMBER_MASK;
    const unsigned subordinate = (buses >> PCI_SUBORDINATE_BUS_SHIFT) & PCI_BUS_NUMBER_MASK;
    bool checked = false;
    for (unsigned bus = secondary; bus <= subordinate; ++bus)
        for (unsigned device = 0; device < kBusDevices; ++device)
            for (unsigned function = 0; function < kDeviceFunctions; ++function) {
                if (!IsBridge(bus, device, function) || !OfTheSwitch(test, bus, device, function, switchDeviceId))
                    continue;
                CompareCapability(test, bus, device, function, status);
                checked = true;
            }
    return checked;
}

void EndCapabilityPass(const CapabilityDefaultTest& test, const CSafeString& rutRoute, const PCIEPort& mapped,
                       bool checked, TEST_STATUS& status)
{
    const std::uint32_t identity = RouterConfigDword(rutRoute, 0);
    if (!checked) {
        PcieLog().Write(test.noSwitchStatus, "No Up/Down stream PCIe switch found for 0x%08X",
                        identity >> ROUTER_PRODUCT_SHIFT);
        PcieLog().Info("");
        status = TEST_STATUS_FAIL;
    }
    PCIeServices::recoverPCIeDeviceTree(mapped);
}
