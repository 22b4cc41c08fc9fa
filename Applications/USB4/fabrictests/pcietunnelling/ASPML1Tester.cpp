// ASPM L1: a port that announces ASPM L1 support and has it enabled lets its
// idle link enter L1, and traffic takes the link out of L1 and back in.
#include "fabrictests/pcietunnelling/ASPML1Tester.h"

#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PcieLinkRegisters.h"
#include "fabrictests/pcietunnelling/SBAccessPCIe.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>
#include <exception>

namespace {

// The LTSSM shall support the L1 state.
constexpr auto REQ_LTSSM_SUPPORTS_L1 = static_cast<EUSB4_Assertions>(2699);

constexpr const char* kL1TrafficScript = "PCIeTunnelASPML1Traffic.vse";
constexpr int kTrafficWatchSeconds = 60;
constexpr auto kL1EntryWait = std::chrono::seconds(20);
constexpr auto kSidebandModeWait = std::chrono::seconds(5);
constexpr const char* kAspmHostRoute = "0 0 0 0 0 0 0";

// Link Capabilities: ASPM Support, bits 11:10 (2 L1, 3 L0s and L1).
constexpr unsigned kAspmSupportShift = 10;
constexpr unsigned kAspmSupportMask = 0x3;
constexpr unsigned kAspmL1 = 0x2;
constexpr unsigned kAspmControlL1 = 0x2;
constexpr unsigned kAspmControlMask = 0x3;
// ADP_CS_6: Thunderbolt 3 is supported while bit 1 is clear.
constexpr unsigned short kAdapterDword6 = 6;
constexpr unsigned kTbt3NotSupported = 1u << 1;
// ROUTER_CS_1's first capability pointer: the low byte of the adapter's dword 1.
constexpr unsigned short kAdapterDword1 = 1;
constexpr unsigned kFirstCapabilityMask = 0xFF;
// PORT_CS_18 TBT3-Compatible Mode.
constexpr unsigned short kPortCs18 = 18;
constexpr unsigned kAspmL1Tbt3CompatibleMode = 1u << 9;
// Sideband register 12, Link Configuration: USB4 Sideband Channel Support.
constexpr std::uint8_t kLinkConfigurationRegister = 12;
constexpr std::uint8_t kLinkConfigurationLength = 3;
constexpr std::uint32_t kUsb4SidebandChannelSupport = 1u << 16;


unsigned ReadAdapterDword(const CSafeString& route, std::uint8_t adapter, unsigned short dword)
{
    unsigned value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, "PORT", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

// Busy-waits on the process clock after saying so.
void WaitAnnounced(const char* text, std::chrono::seconds length)
{
    PcieLog().Info("%s", text);
    FlushOutput(true);
    Clock::sleep_for(length);
}

struct PortBdf
{
    unsigned bus;
    unsigned device;
    unsigned function;
};

PortBdf EntryUnderTest(PCIeServices& services)
{
    const PCIEPort& entry = *services.getEntryUnderTest();
    return {entry.bus, entry.device, entry.function};
}

} // namespace

ASPML1Tester::ASPML1Tester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common)
    : m_pcieServices(services), m_analyzerServices(analyzerServices), m_testerCommon(common),
      m_batFilePath(PCIeServices::showMessageWindowEnterBatPath()),
      m_trafficGenerator(std::make_unique<PCIeTrafficGenerator>(m_batFilePath))
{
}

ASPML1Tester::ASPML1Tester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common,
                           std::unique_ptr<IPCIeTrafficGenerator> generator)
    : m_pcieServices(services), m_analyzerServices(analyzerServices), m_testerCommon(common),
      m_trafficGenerator(std::move(generator))
{
}

ASPML1Tester::~ASPML1Tester() = default;

void ASPML1Tester::makeSidebandAccess()
{
    m_sbAccessMade = true;
    RouteString route(m_pcieServices->getTopologyId().get());
    ConnectionManager cm;
    const std::vector<std::uint8_t>& adapters =
        cm.getConnectedRouterAdapters(route.ToHALFormatString().get(), false, EXERCISER_NO_DELAY);
    // A router without a connected lane adapter gets none; its sideband check aborts if it is reached.
    if (!adapters.empty())
        m_sbAccess = std::make_unique<SBAccessPCIe>(m_pcieServices, route, adapters.front());
}

bool ASPML1Tester::performTestForAdapter(const sv_wrapper& testName, bool upstream)
{
    if (upstream)
        return true;
    if (!m_sbAccessMade)
        makeSidebandAccess();
    PCIeServices::ScanForHardwareChanges();
    if (!preTrafficTest(CSafeString(testName))) {
        m_analyzerServices->stopAnalyzer();
        return false;
    }
    FlushOutput(true);
    if (!trafficTest())
        return false;
    PCIeServices::ScanForHardwareChanges();
    return postTrafficTest();
}

bool ASPML1Tester::preTrafficTest(const CSafeString& testName)
{
    const PortBdf port = EntryUnderTest(*m_pcieServices);
    const unsigned adapter = m_pcieServices->getTestedAdapter();
    bool supported = false;
    try {
        supported = verifyASPML1Support(port.bus, port.device, port.function);
    } catch (TEST_STATUS) {
    } catch (const std::exception&) {
    }
    if (!supported) {
        PcieLog().Error("ASPM L1 is not supported in adapter 0x%08X.", adapter);
        return false;
    }
    enableASPML1(port.bus, port.device, port.function);
    WaitAnnounced("Wait 20 seconds...", kL1EntryWait);
    if (!verifyL1State()) {
        PcieLog().Error("No entry to L1 in adapter 0x%08X.", adapter);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_LTSSM_SUPPORTS_L1);
        return false;
    }
    if (!m_analyzerServices->stopAnalyzerAndInitTrace(testName)) {
        PcieLog().Abort("Failed to get trace from analyzer. ASPM L1 Traffic was not verified.");
        FlushOutput(true);
        return false;
    }
    if (!m_testerCommon->runVSE(kL1TrafficScript, "ASPM L1 packet")) {
        PcieLog().Error("PCIeTunnelASPML1Traffic.vse script failed in adapter 0x%08X.", adapter);
        return false;
    }
    return true;
}

bool ASPML1Tester::trafficTest()
{
    return runTraffic(TRAFFIC_DIRECTION_0) && runTraffic(TRAFFIC_DIRECTION_1);
}

bool ASPML1Tester::runTraffic(TrafficDirection direction)
{
    const unsigned adapter = m_pcieServices->getTestedAdapter();
    PcieLog().Info("Starting traffic for 1 minute");
    FlushOutput(true);
    m_trafficGenerator->startTraffic(direction, 1);
    const bool enteredAndLeft = checkEnterAndExitL1(kTrafficWatchSeconds);
    if (!m_trafficGenerator->stopTraffic()) {
        PcieLog().Error("Could not stop traffic in adapter 0x%08X.", adapter);
        return false;
    }
    const auto [empty, dump] = m_trafficGenerator->checkTrafficDumpFile();
    if (empty) {
        PcieLog().Error("Error while generating traffic in adapter 0x%08X:", adapter);
        PcieLog().Error("%s", dump);
        return false;
    }
    if (!enteredAndLeft) {
        PcieLog().Error("No L1 entry or exit during traffic in adapter 0x%08X.", adapter);
        return false;
    }
    if (!verifyL1State()) {
        PcieLog().Error("No entry to L1 in adapter 0x%08X after traffic stop.", adapter);
        return false;
    }
    return true;
}

bool ASPML1Tester::postTrafficTest()
{
    switch (m_pcieServices->getSetup()) {
    case AN_HOST_DFP1:
    case AN_DEV_UFP1:
        return openPCIeSlotTest();
    case AN_HUB_UFP1:
    case AN_HUB_DFP1:
        return tbt3ModeTest();
    default:
        return true;
    }
}

bool ASPML1Tester::openPCIeSlotTest()
{
    if (!getBoolDecision("Is there open PCIe slot?", "Yes", "No"))
        return true;
    if (!getBoolDecision("Connect device capable of initiating traffic to the open PCIe slot and start traffic from it",
                         "Continue", "Abort")) {
        PcieLog().Error("Test aborted by the user.");
        return false;
    }
    if (checkEnterAndExitL1(kTrafficWatchSeconds))
        return true;
    PcieLog().Error("No L1 entry or exit during traffic in adapter 0x%08X.", unsigned(m_pcieServices->getTestedAdapter()));
    return false;
}

bool ASPML1Tester::tbt3ModeTest()
{
    if (!checkTBT3Support())
        return true;
    const bool enabled = checkSBChannelSupport();
    if (!tbt3Checks(enabled))
        return false;
    const char* question = enabled ? "Please connect UUT to TBT3 router with USB4 SideBand Channel Support disabled"
                                   : "Please connect UUT to TBT3 router with USB4 SideBand Channel Support enabled";
    if (!getBoolDecision(question, "Ready", "Abort")) {
        PcieLog().Error("Test aborted by the user.");
        return false;
    }
    return tbt3Checks(!enabled);
}

bool ASPML1Tester::tbt3Checks(bool sidebandChannelEnabled)
{
    const PortBdf port = EntryUnderTest(*m_pcieServices);
    const unsigned adapter = m_pcieServices->getTestedAdapter();
    if (!verifyTBT3Mode()) {
        PcieLog().Error("TBT3 mode was not established in adapter 0x%08X.", adapter);
        return false;
    }
    enableASPML1(port.bus, port.device, port.function);
    if (sidebandChannelEnabled) {
        WaitAnnounced("Wait 5 seconds...", kSidebandModeWait);
        if (!verifyL1State()) {
            PcieLog().Error("No L1 entry while SideBand Channel enabled in TBT3 mode in adapter 0x%08X.", adapter);
            return false;
        }
        return true;
    }
    if (verifyL1State()) {
        PcieLog().Error("Entered L1 while SideBand Channel disabled in TBT3 mode in adapter 0x%08X.", adapter);
        return false;
    }
    return true;
}

bool ASPML1Tester::verifyASPML1Support(unsigned bus, unsigned device, unsigned function)
{
    PcieLog().Info("Checking ASPM L1 support...");
    FlushOutput(true);
    const unsigned capabilities = m_testerCommon->getLinkCapabilitiesReg(bus, device, function);
    if (capabilities == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unexpected Link Capability Register value: %u", capabilities);
    return (((capabilities >> kAspmSupportShift) & kAspmSupportMask) & kAspmL1) != 0;
}

bool ASPML1Tester::enableASPML1(unsigned bus, unsigned device, unsigned function)
{
    PcieLog().Info("Enabling ASPM L1 ...");
    return core::Core_WritePciConfig32(bus, device, function, PCIE_LINK_CONTROL_DWORD, kAspmControlL1, kAspmControlMask) != 0;
}

bool ASPML1Tester::verifyL1State()
{
    PcieLog().Info("Checking L1 state...");
    return m_testerCommon->verifyL1State();
}

bool ASPML1Tester::checkEnterAndExitL1(int seconds)
{
    using std::chrono::duration_cast;
    const auto start = duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch());
    PcieLog().Info("Checking L1 entering and exiting for %d seconds", seconds);
    bool entered = false;
    bool inL1 = true;
    while ((duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()) - start).count() < seconds) {
        if (!entered) {
            entered = m_testerCommon->verifyL1State();
            if (entered && inL1)
                inL1 = m_testerCommon->verifyL1State();
        } else if (inL1) {
            inL1 = m_testerCommon->verifyL1State();
        }
    }
    return entered && !inL1;
}

bool ASPML1Tester::checkTBT3Support()
{
    PcieLog().Info("Checking TBT3 support...");
    return (ReadAdapterDword(m_pcieServices->getTopologyId(), m_pcieServices->getTestedAdapter(), kAdapterDword6) &
            kTbt3NotSupported) == 0;
}

bool ASPML1Tester::verifyTBT3Mode()
{
    const CSafeString route = isUFPSetupType(m_pcieServices->getSetup()) ? CSafeString(kAspmHostRoute)
                                                                          : m_pcieServices->getTopologyId();
    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr);
    const unsigned short first =
        static_cast<unsigned short>(ReadAdapterDword(route, adapter, kAdapterDword1) & kFirstCapabilityMask);
    PCIeServices::ScanForHardwareChanges();
    USB4_CAPABILITY port;
    ConfigurationSpaceAccess::getCapability(route.get(), adapter, "PORT", port, first, USB4_PORT_CAPABILITY, false);
    return (ReadAdapterDword(route, adapter, static_cast<unsigned short>(port.offset + kPortCs18)) &
            kAspmL1Tbt3CompatibleMode) != 0;
}

bool ASPML1Tester::checkSBChannelSupport()
{
    if (!m_sbAccess)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No connected lane adapter on %s: its sideband channel cannot be read.",
                                     m_pcieServices->getTopologyId());
    return (m_sbAccess->read(kLinkConfigurationRegister, kLinkConfigurationLength, PORT_CAP_TARGET_ROUTER, SB_READ,
                             true) &
            kUsb4SidebandChannelSupport) != 0;
}

bool ASPML1Tester::getBoolDecision(const sv_wrapper& question, const sv_wrapper& yesText, const sv_wrapper& noText)
{
    return showPassFailWindow(question, yesText, noText);
}
