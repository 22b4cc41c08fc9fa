#include "fabrictests/setup/PCIeServices.h"

#include "fabrictests/procedures/PCIConfigSpace.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/state/ServiceHelper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>
#include <deque>
#include <optional>

namespace {

constexpr unsigned int kIdentityDword = 0;
constexpr unsigned int kHeaderTypeDword = 3;
constexpr unsigned int kHeaderTypeShift = 16;
constexpr unsigned int kHeaderTypeMask = 0x7F;
constexpr unsigned int kEndpointHeader = 0;
constexpr unsigned int kBridgeHeader = 1;
constexpr unsigned int kBusNumbersDword = 6;
constexpr unsigned int kPCIeDeviceTreeCapabilitiesPointerDword = 13;
constexpr unsigned int kBridgeControlDword = 15;
constexpr unsigned int kSecondaryBusReset = 0x400000;
constexpr unsigned int kNoFunction = 0xFFFFFFFF;
constexpr unsigned int kPortTypeShift = 20;
constexpr unsigned int kPortTypeMask = 0xF;
constexpr unsigned int kBuses = 256;
constexpr unsigned int kDevices = 32;
constexpr unsigned int kFunctions = 8;
constexpr auto kPCIeDeviceTreeSettleTime = std::chrono::milliseconds(500);

unsigned int HeaderType(unsigned int dword3) { return (dword3 >> kHeaderTypeShift) & kHeaderTypeMask; }
unsigned int SecondaryBus(unsigned int dword6) { return (dword6 >> 8) & 0xFF; }
unsigned int SubordinateBus(unsigned int dword6) { return (dword6 >> 16) & 0xFF; }

// The port type of the PCI Express capability's device/port type field.
std::uint32_t PortTypeOf(unsigned int expressDword)
{
    switch ((expressDword >> kPortTypeShift) & kPortTypeMask) {
    case 0: return PCIE_PORT_ENDPOINT;
    case 1: return PCIE_PORT_LEGACY_ENDPOINT;
    case 4: return PCIE_PORT_ROOT_PORT;
    case 5: return PCIE_PORT_UPSTREAM;
    case 6: return PCIE_PORT_DOWNSTREAM;
    case 7: return PCIE_PORT_PCIE_TO_PCI_BRIDGE;
    case 8: return PCIE_PORT_PCI_TO_PCIE_BRIDGE;
    case 9:
    case 10: return PCIE_PORT_RC_INTEGRATED_ENDPOINT;
    default: return PCIE_PORT_NONE;
    }
}

void ReadHeader(PCIEPort& port)
{
    for (unsigned int dword = 0; dword < port.header.size(); ++dword)
        port.header[dword] = readPciConfigDword(port.bus, port.device, port.function, dword);
}

void Place(PCIEPort& port, unsigned int bus, unsigned int device, unsigned int function)
{
    port.bus = static_cast<std::uint8_t>(bus);
    port.device = static_cast<std::uint8_t>(device);
    port.function = static_cast<std::uint8_t>(function);
}

// A failure of a scan, reported the way the find family reports it.
void ReportScanFailure(const char* what, const std::exception& error)
{
    Log().Fail("%s", what);
    if (CAppState::HelperCreated())
        CAppState::Helper()->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, false);
    else
        Log().Fail("%s", error.what());
}

void ReportScanFailure(const char* what, TEST_STATUS status)
{
    const TEST_STATUS failed = status | TEST_STATUS_FAIL;
    if (CAppState::HelperCreated())
        CAppState::Helper()->PrintStdExceptionMessage(failed, what, false);
    else
        Log().Write(failed, "%s", what);
}

// What one member of the find family looks for.
struct PortSearch {
    const char* heading;            // null: none
    bool matchId;
    unsigned int headerType;
    std::uint32_t acceptedA;
    std::uint32_t acceptedB;
    std::uint32_t stored;
    const char* noCapability;       // with bus, device, function
    const char* failure;
};

bool IdMatches(unsigned int identity, unsigned int id, PCIeIdMatch match)
{
    if (match == PCIeIdMatch::DeviceOnly)
        return (identity >> 16) == (id & 0xFFFF);
    return identity == id;
}

// Scans buses [first, last) for the first function the search accepts.
bool Find(const PortSearch& search, unsigned int id, PCIEPort& out, unsigned int first, unsigned int last,
          PCIeIdMatch match = PCIeIdMatch::VendorAndDevice)
{
    try {
        for (unsigned int bus = first; bus < last; ++bus)
            for (unsigned int device = 0; device < kDevices; ++device)
                for (unsigned int function = 0; function < kFunctions; ++function) {
                    const unsigned int dword3 = readPciConfigDword(bus, device, function, kHeaderTypeDword);
                    if (dword3 == kNoFunction || HeaderType(dword3) != search.headerType)
                        continue;
                    const unsigned int identity = readPciConfigDword(bus, device, function, kIdentityDword);
                    Log().Info("\t%u.%u.%u 0x%08X", bus, device, function, identity);
                    if (search.matchId && !IdMatches(identity, id, match))
                        continue;
                    unsigned int express = 0;
                    getPCIeCapability(bus, device, function, 0, &express);
                    if (express == 0) {
                        if (search.matchId)
                            Log().Warning(search.noCapability, bus, device, function);
                        else
                            Log().Warning("No access to capability register.BDF:%u.%u.%u DeviceID:0x%08X", bus,
                                          device, function, identity);
                        continue;
                    }
                    const std::uint32_t type = PortTypeOf(express);
                    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "\tBDF:%u.%u.%u looking at port type %d", bus,
                                device, function, static_cast<int>(type));
                    if (type != search.acceptedA && type != search.acceptedB)
                        continue;
                    Place(out, bus, device, function);
                    ReadHeader(out);
                    out.portType = search.stored;
                    switch (type) {
                    case PCIE_PORT_ENDPOINT:
                        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "\tFound Pcie EP.");
                        break;
                    case PCIE_PORT_DOWNSTREAM:
                        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "\tFound Downstream Port!");
                        break;
                    case PCIE_PORT_UPSTREAM:
                        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "\tFound %s!", "Upstream Port");
                        break;
                    case PCIE_PORT_ROOT_PORT:
                        if (search.stored == PCIE_PORT_UPSTREAM)
                            Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "\tFound %s!", "Root Port");
                        break;
                    default: break;
                    }
                    if (search.heading != nullptr)
                        Log().Info("");
                    return true;
                }
        if (search.heading != nullptr)
            Log().Info("");
    } catch (const std::exception& error) {
        ReportScanFailure(search.failure, error);
    } catch (TEST_STATUS status) {
        ReportScanFailure(search.failure, status);
    }
    return false;
}

void Heading(const PortSearch& search, unsigned int id)
{
    FlushOutput(true);
    Log().Info("");
    Log().Info(search.heading, id);
}

// Keeps the original message of a failure passed on.
[[noreturn]] void PassOn(const char* what, const std::exception& error)
{
    Log().Error("%s", what);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", error.what());
}

[[noreturn]] void PassOn(const char* what, TEST_STATUS status)
{
    Log().Error("%s", what);
    throw status;
}

// A failed write throws "PCI Driver Failure" both ways; what is passed on keeps its message.
void SetSecondaryBusReset(const PCIEPort& bridge, unsigned int value, const char* failure)
{
    try {
        if (core::Core_WritePciConfig32(bridge.bus, bridge.device, bridge.function, kBridgeControlDword, value,
                                        kSecondaryBusReset) != 1)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "PCI Driver Failure");
    } catch (const std::exception& error) {
        PassOn(failure, error);
    } catch (TEST_STATUS status) {
        PassOn(failure, status);
    }
}

} // namespace

std::uint16_t PCIeServices::m_PCIEDownstreamSegmentNum = 0;

bool PCIeServices::ScanForHardwareChanges()
{
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, "Setting PCI Segment Number to %d",
                static_cast<int>(m_PCIEDownstreamSegmentNum));
    const std::uint32_t selected = core::Core_SetPCIESegmentNum(m_PCIEDownstreamSegmentNum);
    if (selected != 1)
        Log().Error("Core SetPCIESegmentNum failed: 0x%x\n", selected);
    return core::Core_RescanPCIBus() != 0;
}

PCIEPort PCIeServices::newPCIePort(unsigned int bus, unsigned int device, unsigned int function,
                                   const PCIEPort* parent)
{
    try {
        PCIEPort port;
        Place(port, bus, device, function);
        ReadHeader(port);
        unsigned int express = 0;
        getPCIeCapability(bus, device, function, 0, &express);
        if (express != 0) {
            port.portType = PortTypeOf(express);
            port.parent = parent;
        }
        return port;
    } catch (const std::exception& error) {
        PassOn("Failure while creating new PCIe port.", error);
    } catch (TEST_STATUS status) {
        PassOn("Failure while creating new PCIe port.", status);
    }
}

void PCIeServices::mapPCIeBusRange(PCIEPort& port)
{
    if (HeaderType(readPciConfigDword(port.bus, port.device, port.function, kHeaderTypeDword)) != kBridgeHeader)
        return;
    const unsigned int buses = readPciConfigDword(port.bus, port.device, port.function, kBusNumbersDword);
    const unsigned int secondary = SecondaryBus(buses);
    const unsigned int subordinate = SubordinateBus(buses);
    if (subordinate < secondary || secondary < port.bus)
        return;
    for (unsigned int bus = secondary; bus <= subordinate; ++bus)
        for (unsigned int device = 0; device < kDevices; ++device)
            for (unsigned int function = 0; function < kFunctions; ++function)
                if (readPciConfigDword(bus, device, function, kIdentityDword) != kNoFunction)
                    port.children.push_back(newPCIePort(bus, device, function, &port));
}

void PCIeServices::mapPCIeDeviceTree(PCIEPort& root)
{
    mapPCIeTreeBelow(root);
    if (root.children.empty())
        Log().Warning("No PCIe ports found for mapping. BDF:%u.%u.%u", static_cast<unsigned int>(root.bus),
                      static_cast<unsigned int>(root.device), static_cast<unsigned int>(root.function));
}

void PCIeServices::mapPCIeTreeBelow(PCIEPort& root)
{
    // Afresh: what answered earlier may be gone.
    root.children.clear();
    std::deque<PCIEPort*> queue{&root};
    while (!queue.empty()) {
        ScanForHardwareChanges();
        const std::size_t level = queue.size();
        for (std::size_t i = 0; i < level; ++i) {
            PCIEPort* port = queue.front();
            queue.pop_front();
            const std::size_t known = port->children.size();
            mapPCIeBusRange(*port);
            for (std::size_t child = known; child < port->children.size(); ++child)
                queue.push_back(&port->children[child]);
        }
    }
}

void PCIeServices::recoverPCIeDeviceTree(const PCIEPort& root)
{
    std::deque<PCIEPort> queue{root};
    while (!queue.empty()) {
        PCIEPort port = std::move(queue.front());
        queue.pop_front();
        ReadHeader(port);
        // Nothing to recover: the root was recorded with nothing below it and reads as it did. A
        // root with ports below may read unchanged when an earlier reset already left it at its
        // defaults.
        PCIEPort alone = port;
        alone.children.clear();
        if (alone == root)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No PCIe ports found to recover.");
        for (const PCIEPort& child : port.children)
            queue.push_back(child);
    }
}

bool PCIeServices::findPCIEPortParent(const PCIEPort& port, PCIEPort& parent)
{
    try {
        for (unsigned int bus = 0; bus < kBuses; ++bus)
            for (unsigned int device = 0; device < kDevices; ++device)
                for (unsigned int function = 0; function < kFunctions; ++function) {
                    const unsigned int dword3 = readPciConfigDword(bus, device, function, kHeaderTypeDword);
                    if (dword3 == kNoFunction || HeaderType(dword3) != kBridgeHeader)
                        continue;
                    if (SecondaryBus(readPciConfigDword(bus, device, function, kBusNumbersDword)) == port.bus) {
                        Place(parent, bus, device, function);
                        return true;
                    }
                }
    } catch (const std::exception& error) {
        ReportScanFailure("Failure while finding PCIe port parent.", error);
    } catch (TEST_STATUS status) {
        ReportScanFailure("Failure while finding PCIe port parent.", status);
    }
    return false;
}

bool PCIeServices::findFirstPCIEUpstream(PCIEPort& out, const PCIEPort* below)
{
    static constexpr PortSearch kSearch{nullptr,
                                        false,
                                        kBridgeHeader,
                                        PCIE_PORT_UPSTREAM,
                                        PCIE_PORT_UPSTREAM,
                                        PCIE_PORT_UPSTREAM,
                                        "",
                                        "Failure while finding First PCIe upstream port."};
    if (below == nullptr)
        return Find(kSearch, 0, out, 0, kBuses);
    const unsigned int buses = readPciConfigDword(below->bus, below->device, below->function, kBusNumbersDword);
    if (SubordinateBus(buses) < SecondaryBus(buses))
        return false;
    return Find(kSearch, 0, out, SecondaryBus(buses), SubordinateBus(buses) + 1);
}

bool PCIeServices::findPCIERootPort(unsigned int id, PCIEPort& out, PCIeIdMatch match)
{
    static constexpr PortSearch kSearch{"Looking for PCIE Root Port that matches VID-PID:0x%08X:\n",
                                        true,
                                        kBridgeHeader,
                                        PCIE_PORT_ROOT_PORT,
                                        PCIE_PORT_ROOT_PORT,
                                        PCIE_PORT_ROOT_PORT,
                                        "No access to capability register.BDF:%u.%u.%u",
                                        "Failure while finding PCIe root port."};
    Heading(kSearch, id);
    return Find(kSearch, id, out, 0, kBuses, match);
}

bool PCIeServices::findPCIEEndPoint(unsigned int id, PCIEPort& out)
{
    static constexpr PortSearch kSearch{"Looking for PCIE Endpoint that matches VID-PID:0x%08X:\n",
                                        true,
                                        kEndpointHeader,
                                        PCIE_PORT_ENDPOINT,
                                        PCIE_PORT_ENDPOINT,
                                        PCIE_PORT_ENDPOINT,
                                        "No access to capability register.BDF:%u.%u.%u",
                                        "Failure while finding PCIe End Point."};
    Heading(kSearch, id);
    return Find(kSearch, id, out, 0, kBuses);
}

bool PCIeServices::findPCIEUpstream(unsigned int id, PCIEPort& out, PCIeIdMatch match)
{
    static constexpr PortSearch kSearch{"Looking for PCIE Upstream Port that matches VID-PID:0x%08X:\n",
                                        true,
                                        kBridgeHeader,
                                        PCIE_PORT_ROOT_PORT,
                                        PCIE_PORT_UPSTREAM,
                                        PCIE_PORT_UPSTREAM,
                                        "No access to capability register.BDF:%u.%u.%u ",
                                        "Failure while finding PCIe upstream port."};
    Heading(kSearch, id);
    return Find(kSearch, id, out, 0, kBuses, match);
}

bool PCIeServices::findPCIEDownstream(unsigned int id, PCIEPort& out, const PCIEPort* parent, PCIeIdMatch match)
{
    static constexpr PortSearch kSearch{"Looking for PCIE Downstream Port that matches VID-PID:0x%08X:\n",
                                        true,
                                        kBridgeHeader,
                                        PCIE_PORT_DOWNSTREAM,
                                        PCIE_PORT_DOWNSTREAM,
                                        PCIE_PORT_DOWNSTREAM,
                                        "No access to capability register.BDF:%u.%u.%u",
                                        "Failure while finding PCIe downstream port."};
    unsigned int first = 0;
    unsigned int last = kBuses;
    if (parent != nullptr) {
        first = SecondaryBus(parent->header[kBusNumbersDword]);
        last = SubordinateBus(parent->header[kBusNumbersDword]);
    }
    ScanForHardwareChanges();
    Clock::sleep_for(kPCIeDeviceTreeSettleTime);
    Heading(kSearch, id);
    return Find(kSearch, id, out, first, last, match);
}

void PCIeServices::enterSecondaryBusReset(PCIEPort bridge)
{
    SetSecondaryBusReset(bridge, kSecondaryBusReset, "Failure while entering secondary bus reset.");
}

void PCIeServices::exitSecondaryBusReset(PCIEPort bridge)
{
    SetSecondaryBusReset(bridge, 0, "Failure while exiting secondary bus reset.");
}

void PCIeServices::getCapabilityIndexFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                                         unsigned int capabilityId, unsigned int* index)
{
    const unsigned int pointerDword = readPciConfigDword(bus, device, function, kPCIeDeviceTreeCapabilitiesPointerDword);
    if (pointerDword == kNoFunction)
        return;
    const unsigned int pointer = pointerDword & 0xFF;
    if (pointer == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No Capabilities Found.");
    // The list fits 48 entries; a longer walk loops.
    unsigned int entry = pointer / 4;
    for (unsigned int walked = 0; entry != 0 && walked < 48; ++walked) {
        const unsigned int header = readPciConfigDword(bus, device, function, entry);
        if (header == kNoFunction)
            break;
        if ((header & 0xFF) == capabilityId) {
            *index = entry;
            return;
        }
        entry = (header >> 10) & 0x3F;
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "PCIe Capability Not Found.");
}

std::uint32_t PCIeServices::getCapability(unsigned int bus, unsigned int device, unsigned int function,
                                          unsigned int dwordOffset, unsigned int deviceId)
{
    unsigned int value = 0;
    getPCIeCapability(bus, device, function, dwordOffset, &value);
    if (value == 0) {
        Log().Info("");
        if (deviceId == 0)
            Log().Info("No access to capability register.BDF:%u.%u.%u", bus, device, function);
        else
            Log().Info("No access to capability register.BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function,
                       deviceId);
        Log().Info("");
    }
    return value;
}

std::uint32_t PCIeServices::getDeviceVendorID(unsigned int bus, unsigned int device, unsigned int function)
{
    // A failed read gives 0 here, as callers compare the identity.
    unsigned int value = 0;
    core::Core_ReadPciConfig32(bus, device, function, kIdentityDword, &value);
    if (value == kNoFunction) {
        Log().Info("");
        Log().Warning("PCIe Access Failed, BDF: %u.%u.%u.", bus, device, function);
    }
    return value;
}
