// PTM: a hub's switch ports implement both PTM roles, a PTM capability of
// version 1 is present, and a host router with PTM enabled, or a device
// router with PTM enabled and Root Select set, acts as parameter generator.
#include "fabrictests/pcietunnelling/PTMTester.h"

#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>

namespace {

// A USB4 hub supports PTM.
constexpr auto REQ_HUB_SUPPORTS_PTM = static_cast<EUSB4_Assertions>(2714);
// A host router with PTM enabled, and a device router with PTM enabled and Root Select set, act as Parameter Generator.
constexpr auto REQ_PARAMETER_GENERATOR = static_cast<EUSB4_Assertions>(2716);

constexpr unsigned kPtmCapabilityId = 0x1F;
constexpr bool kExtended = true;
constexpr unsigned kPtmHeaderDword = 0;
constexpr unsigned kPtmCapabilityDword = 1;
constexpr unsigned kPtmControlDword = 2;
constexpr unsigned kPtmVersionShift = 16;
constexpr unsigned kPtmVersionMask = 0xF;
constexpr unsigned kPtmVersion = 1;
constexpr unsigned kRequesterCapable = 1u << 0;
constexpr unsigned kResponderCapable = 1u << 1;
constexpr unsigned kPtmEnable = 1u << 0;
constexpr unsigned kRootSelect = 1u << 1;
// Device/Port Type of the PCI Express capability's dword 0, bits 23:20.
constexpr unsigned kPtmPortTypeShift = 20;
constexpr unsigned kPtmPortTypeMask = 0xF;
constexpr unsigned kSwitchUpstreamPort = 5;
constexpr unsigned kSwitchDownstreamPort = 6;
// Bridges and event collectors carry no PTM of their own.
constexpr unsigned kPcieToPciBridge = 7;
constexpr unsigned kPciToPcieBridge = 8;
constexpr unsigned kEventCollector = 10;


unsigned ReadPtm(unsigned bus, unsigned device, unsigned function, unsigned dword)
{
    unsigned value = 0;
    getCapabilityFromPCIeConfigSpace(bus, device, function, kPtmCapabilityId, dword, kExtended, &value);
    return value;
}

} // namespace

PTMTester::PTMTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common)
    : m_pcieServices(services), m_analyzerServices(analyzerServices), m_testerCommon(common),
      m_ptmCapabilityId(kPtmCapabilityId)
{
}

bool PTMTester::performTestForAdapter(const sv_wrapper& testName, bool upstream)
{
    if (upstream)
        return true;
    const PCIEPort entry = *m_pcieServices->getEntryUnderTest();
    m_deviceId = m_pcieServices->getDeviceVendorID(entry.bus, entry.device, entry.function);
    PCIEPort port = entry;
    if (m_pcieServices->getSetup() != AN_HOST_DFP1) {
        const unsigned id = m_pcieServices->getDeviceVendorIDFromVIF();
        PCIEPort found = PCIeServices::newPCIePort(0, 0, 0, nullptr);
        if (!m_testerCommon->getPortInPcieTreeFromDeviceId(entry, id, found)) {
            PcieLog().Error("Could not find matching BDF for the given device id in VIF: 0x%08X.", id);
            throw TEST_STATUS_ABORT;
        }
        port = found;
        m_deviceId = id;
        PCIeServices::mapPCIeDeviceTree(port);
    }
    if (!verifyPTMStructure(port) || !enablePTMForPcieTree(port))
        return false;
    if (!m_analyzerServices->stopAnalyzerAndInitTrace(CSafeString(testName))) {
        PcieLog().Abort("Failed to get trace from analyzer. PTM Packets were not verified.");
        FlushOutput(true);
        return false;
    }
    if (!m_testerCommon->runVSE("PCIeTunnelPTM.vse", "PTM packet")) {
        PcieLog().Error("%s check failed in adapter 0x%08X.", "PTM packet", unsigned(m_pcieServices->getTestedAdapter()));
        return false;
    }
    return true;
}

bool PTMTester::verifyPTMStructure(const PCIEPort& port)
{
    unsigned type = 0;
    try {
        type = getPortType(port.bus, port.device, port.function);
    } catch (TEST_STATUS) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    PCIeServices::ScanForHardwareChanges();
    if (type == kPcieToPciBridge || type == kPciToPcieBridge || type == kEventCollector)
        return true;
    if (!verifyPTMCapabilityExists(port.bus, port.device, port.function) ||
        !verifyPTMCapabilityVersion(port.bus, port.device, port.function))
        return false;
    if ((type == kSwitchUpstreamPort || type == kSwitchDownstreamPort) &&
        !verifySwitchPTMRoles(port.bus, port.device, port.function))
        return false;
    return verifyActAsParamGenerator(port.bus, port.device, port.function);
}

bool PTMTester::enablePTMForPcieTree(const PCIEPort& port)
{
    // Every port's own failure counts, whether or not it has ports below it.
    if (!enablePTM(port.bus, port.device, port.function))
        return false;
    for (const PCIEPort& child : port.children)
        if (!enablePTMForPcieTree(child))
            return false;
    return true;
}

bool PTMTester::enablePTM(unsigned bus, unsigned device, unsigned function)
{
    try {
        setCapabilityFromPCIeConfigSpace(bus, device, function, m_ptmCapabilityId, kPtmControlDword, kExtended,
                                         kPtmEnable, kPtmEnable);
        return true;
    } catch (TEST_STATUS) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

unsigned PTMTester::getPcieCapabilityRegister(unsigned bus, unsigned device, unsigned function)
{
    unsigned value = 0;
    getPCIeCapability(bus, device, function, 0, &value);
    if (value != 0)
        return value;
    PcieLog().Warning("No access to capability register.BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function, m_deviceId);
    throw TEST_STATUS_ABORT;
}

unsigned PTMTester::getPortType(unsigned bus, unsigned device, unsigned function)
{
    return (getPcieCapabilityRegister(bus, device, function) >> kPtmPortTypeShift) & kPtmPortTypeMask;
}

bool PTMTester::verifyPTMCapabilityExists(unsigned bus, unsigned device, unsigned function)
{
    if (isPCIeCapabilityExist(bus, device, function, m_ptmCapabilityId, kExtended))
        return true;
    PcieLog().Warning("PTM capability does not exist.BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function, m_deviceId);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HUB_SUPPORTS_PTM);
    return false;
}

bool PTMTester::verifyPTMCapabilityVersion(unsigned bus, unsigned device, unsigned function)
{
    const unsigned header = ReadPtm(bus, device, function, kPtmHeaderDword);
    if (header == 0) {
        PcieLog().Warning("No access to PTM capability header. BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function,
                      m_deviceId);
        return false;
    }
    if (((header >> kPtmVersionShift) & kPtmVersionMask) != kPtmVersion) {
        PcieLog().Warning("Capability version isn't 1h. BDF:%u.%u.%u DeviceID:0x%08X", bus, device, function, m_deviceId);
        return false;
    }
    return true;
}

bool PTMTester::verifySwitchPTMRoles(unsigned bus, unsigned device, unsigned function)
{
    const unsigned capability = ReadPtm(bus, device, function, kPtmCapabilityDword);
    const char* missing = (capability & kRequesterCapable) == 0
                              ? "Switch not implemented PTM requester role. BDF:%u.%u.%u DeviceID:0x%08X"
                          : (capability & kResponderCapable) == 0
                              ? "Switch not implemented PTM responder role. BDF:%u.%u.%u DeviceID:0x%08X"
                              : nullptr;
    if (missing == nullptr)
        return true;
    PcieLog().Warning(missing, bus, device, function, m_deviceId);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HUB_SUPPORTS_PTM);
    return false;
}

bool PTMTester::verifyActAsParamGenerator(unsigned bus, unsigned device, unsigned function)
{
    const unsigned control = ReadPtm(bus, device, function, kPtmControlDword);
    const SETUP_TYPE type = m_pcieServices->getSetup();
    const char* failure = nullptr;
    if (type == AN_HOST_DFP1) {
        if ((control & kPtmEnable) == 0)
            failure = "Host router does not act as Parameter Generator and PTM disabled.BDF:%u.%u.%u DeviceID:0x%08X";
    } else if (isUFPSetupType(type)) {
        if ((control & (kPtmEnable | kRootSelect)) != (kPtmEnable | kRootSelect))
            failure = "UFP router does not act as Parameter Generator and PTM disabled or enabled but Root Select bit is "
                      "0.BDF:%u.%u.%u DeviceID:0x%08X";
    }
    if (failure == nullptr)
        return true;
    PcieLog().Warning(failure, bus, device, function, m_deviceId);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PARAMETER_GENERATOR);
    return false;
}
