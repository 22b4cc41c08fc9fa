// TD 11.019: after a secondary bus reset of the bridge above it, every bridge
// of the router's PCIe switch holds the FPB capability's defaults (no
// flattening declared).
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/CapabilityDefaultFrame.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <vector>

namespace {

// FPB of a switch's bridges holds its default after a reset.
constexpr auto REQ_FPB_DEFAULT = static_cast<EUSB4_Assertions>(2713);
constexpr auto kFpbPathWait = std::chrono::seconds(15);
constexpr auto kFpbLinkWait = std::chrono::seconds(25);

constexpr CapabilityDefaultTest kFpbTest{"TD 11.019 FPB Support Test",
                                         0x0015,
                                         0,
                                         nullptr,
                                         "FPB Capability default value verified:",
                                         "Unexpected FPB Capability register value:%u, expected:0, in",
                                         REQ_FPB_DEFAULT,
                                         false,
                                         true,
                                         true,
                                         TEST_STATUS_PASS};

// The PCIe downstream adapters of a router, for their presence only.
void RequireDownAdapters(const CSafeString& route, const char* missing)
{
    std::vector<std::uint8_t> adapters;
    PCIeServices::getPCIeDownAdapters(route, &adapters);
    if (adapters.empty()) {
        PcieLog().Abort(missing);
        throw TEST_STATUS_ABORT;
    }
}

void RunFpb(const PCIeTestArguments& args, PCIeServices& services, TestAnalyzer& analyzer, TEST_STATUS& status)
{
    testInit(args.segment);
    std::uint32_t vifSwitchIds = 0;
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args, &vifSwitchIds), false))
        return;
    services.initSetup(AnalyzerSpeedOnly(analyzer, args.noAnalyzer), FIRST_SETUP);
    RequireDownAdapters(CSafeString(PCIE_HOST_ROUTE), "Host PCIe Downstream Adapters Not Found.");
    if (args.type == AN_HUB_DFP1)
        RequireDownAdapters(services.getTopologyId(), "Device PCIe Downstream Adapters Not Found.");
    // Until the host reports its port connected.
    (void)ConnectionManager::getConnectedRouterPort(PCIE_HOST_ROUTE, false, 1, EXERCISER_NO_DELAY, nullptr);
    CPCIePathCleaner pathGuard;
    SetUpGuardedPath(services, pathGuard);
    WaitLogged(kFpbPathWait);
    WaitLogged(kFpbLinkWait);
    const std::uint32_t switchDeviceId = SwitchDeviceIdOf(services.getTopologyId(), vifSwitchIds);
    PCIEPort mapped = PCIeServices::newPCIePort(0, 0, 0, nullptr);
    PCIEPort resetBridge;
    DiscoverDeviceSwitch(kFpbTest, switchDeviceId, mapped, resetBridge, status);
    ResetSecondaryBus(kFpbTest, resetBridge);
    const bool checked = CheckCapabilityDefaults(kFpbTest, resetBridge, switchDeviceId, status);
    EndCapabilityPass(kFpbTest, services.getTopologyId(), mapped, checked, status);
}

} // namespace

extern "C" bool TD_11_019_FPBSupportTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                         std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    const PCIeTestArguments args = ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, args.vif);
    OwnTestAnalyzer analyzer;
    TEST_STATUS status = TEST_STATUS_PASS;
    StartPCIeTest(kFpbTest.title);
    try {
        RunFpb(args, services, analyzer.analyzer(), status);
    } catch (TEST_STATUS thrown) {
        status = thrown;
        analyzer.analyzer().stopAnalyzer(ANALYZER_PRIMARY);
        analyzer.analyzer().releaseAnalyzer();
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    }
    return PcieLog().StopTest(status);
}
