// TD 11.016: after a secondary bus reset of the bridge above it, each upstream
// port of the router's PCIe switch holds the LTR capability's defaults (no
// latency set), behind every adapter under test.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/CapabilityDefaultFrame.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"

#include <vector>

namespace {

// LTR of a switch's upstream port holds its default after a reset.
constexpr auto REQ_LTR_DEFAULT = static_cast<EUSB4_Assertions>(2710);
constexpr auto kLtrSettleWait = std::chrono::seconds(15);
constexpr auto kLtrHalRestartWait = std::chrono::seconds(1);
// The device ID of the root ports of a host whose PCIe ports are the platform's.
constexpr std::uint32_t kPlatformRootPortId = 0x9A27;

constexpr CapabilityDefaultTest kLtrTest{"TD 11.016 LTR Test",
                                         0x0018,
                                         PCIE_TYPE_UPSTREAM_PORT,
                                         "Verify LTR capability registers default value",
                                         "LTR Capability default value verified:",
                                         "Unexpected LTR Capability register value:%u, expected:0, in",
                                         REQ_LTR_DEFAULT,
                                         true,
                                         false,
                                         false,
                                         TEST_STATUS_WARNING};

// The router under test is such a host: the root port above the compliance
// router's switch and that switch's downstream port; the switch's ID is the
// compliance router's.
std::uint32_t DiscoverBelowRootPort(const PCIeServices& services, PCIEPort& mapped, PCIEPort& resetBridge,
                                    TEST_STATUS& status)
{
    const CSafeString partner = services.getCompliantTopologyId();
    const std::uint32_t partnerProduct = RouterConfigDword(partner, 0) >> ROUTER_PRODUCT_SHIFT;
    // The host's re-initialisation left the system's list of PCI functions empty.
    PCIeServices::ScanForHardwareChanges();
    if (!PCIeServices::findPCIERootPort(kPlatformRootPortId, resetBridge, PCIeIdMatch::DeviceOnly))
        PortDiscoveryFailed("RUT PCIe Root Port Was Not Found", status);
    if (!PCIeServices::findPCIEDownstream(partnerProduct, mapped, nullptr, PCIeIdMatch::DeviceOnly))
        PortDiscoveryFailed("PCIe downstream Port Was Not Found", status);
    PCIeServices::mapPCIeDeviceTree(mapped);
    return PCIeServices::getRouterPCIEDeviceID(partner);
}

// One adapter's pass; true when a port was checked.
bool CheckLtrBehindAdapter(PCIeServices& services, std::uint32_t vifSwitchIds, PCIEPort& mapped,
                           PCIEPort& resetBridge, TEST_STATUS& status)
{
    CPCIePathCleaner pathGuard;
    SetUpGuardedPath(services, pathGuard);
    WaitLogged(kLtrSettleWait);
    const CSafeString rut = services.getTopologyId();
    std::uint32_t switchDeviceId = 0;
    if (IsRootPortHost(rut)) {
        switchDeviceId = DiscoverBelowRootPort(services, mapped, resetBridge, status);
    } else {
        switchDeviceId = SwitchDeviceIdOf(rut, vifSwitchIds);
        DiscoverDeviceSwitch(kLtrTest, switchDeviceId, mapped, resetBridge, status);
    }
    ResetSecondaryBus(kLtrTest, resetBridge);
    const bool checked = CheckCapabilityDefaults(kLtrTest, resetBridge, switchDeviceId, status);
    if (!checked) {
        PcieLog().Warning("No Up/Down stream PCIe switch found for adapter number %u",
                          unsigned(services.getTestedAdapter()));
        PcieLog().Info("");
    }
    PCIeServices::recoverPCIeDeviceTree(mapped);
    // The HAL starts again on segment 0, whatever the test's segment.
    HALRelease();
    Clock::sleep_for(kLtrHalRestartWait);
    HALInit(0);
    Clock::sleep_for(kLtrHalRestartWait);
    HALClearAndAckRxRing();
    return checked;
}

void RunLtr(const PCIeTestArguments& args, PCIeServices& services, TestAnalyzer& analyzer, TEST_STATUS& status)
{
    testInit(args.segment);
    std::uint32_t vifSwitchIds = 0;
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args, &vifSwitchIds), false))
        return;
    const SetupAdapter::TargetLinkSpeed speed = AnalyzerSpeedOnly(analyzer, args.noAnalyzer);
    services.initSetup(speed, FIRST_SETUP);
    std::vector<std::uint8_t> hostAdapters;
    PCIeServices::getPCIeDownAdapters(CSafeString(PCIE_HOST_ROUTE), &hostAdapters);
    if (hostAdapters.empty())
        throw ZelRunTimeException("Host PCIe Downstream Adapters Not Found.", TEST_STATUS_ABORT);
    PCIEPort mapped;
    PCIEPort resetBridge;
    bool anyChecked = false;
    const std::vector<std::uint8_t> adapters = *services.getAdaptersUnderTest();
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        BeginAdapterPass(services, adapters[i], i == 0, speed);
        anyChecked = CheckLtrBehindAdapter(services, vifSwitchIds, mapped, resetBridge, status) || anyChecked;
    }
    if (!anyChecked)
        PcieLog().Fail("No Up/Down PCIe switch found.");
}

} // namespace

extern "C" bool TD_11_016_LTRTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                  std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    const PCIeTestArguments args = ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, args.vif);
    OwnTestAnalyzer analyzer;
    TEST_STATUS status = TEST_STATUS_PASS;
    StartPCIeTest(kLtrTest.title);
    RunReportingFailures("Test aborted.", [&] { RunLtr(args, services, analyzer.analyzer(), status); });
    return PcieLog().StopTest(status);
}
