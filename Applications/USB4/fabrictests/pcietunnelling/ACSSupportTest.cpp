// TD 11.018: after a secondary bus reset of the bridge above it, each
// downstream port of the router's PCIe switch holds the ACS capability's
// defaults (no access control enabled). The test builds its own PCIe path
// over a two-lane link.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/CapabilityDefaultFrame.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/UserAbort.h"

#include <vector>

namespace {

// ACS of a switch's downstream port holds its default after a reset.
constexpr auto REQ_ACS_DEFAULT = static_cast<EUSB4_Assertions>(2712);
constexpr auto kAcsPathWait = std::chrono::seconds(15);
constexpr auto kAcsLinkWait = std::chrono::seconds(25);
// Bits 13:8 of router configuration dword 1: the upstream adapter.
constexpr unsigned kUpstreamAdapterShift = 8;
constexpr std::uint32_t kUpstreamAdapterMask = 0x3F;
constexpr TunnelingAdapters kAcsNoPath{255, 255, 255, 255};

constexpr CapabilityDefaultTest kAcsTest{"TD 11.018 ACS Support Test",
                                         0x000D,
                                         PCIE_TYPE_DOWNSTREAM_PORT,
                                         "Verify ACS capability registers default value",
                                         "ACS Capability default value verified:",
                                         "Unexpected ACS Capability register value:%u, expected:0, in",
                                         REQ_ACS_DEFAULT,
                                         false,
                                         true,
                                         false,
                                         TEST_STATUS_WARNING};

// The run's routes and path, for the clean-up of whatever way it ends.
struct AcsRun
{
    explicit AcsRun(SETUP_TYPE setup) : type(setup) {}

    SETUP_TYPE type;
    CSafeString rut;
    CSafeString partner;
    TunnelingAdapters path = kAcsNoPath;
    TunnelingAdapters hostHop = kAcsNoPath;
    bool pathUp = false;
    TEST_STATUS status = TEST_STATUS_PASS;

    void tearDown() { tearDownPCIePath(type, rut, partner, path, hostHop, TEARDOWN_BOTH_ENDS); }
    // On the way out of a failure: a standard exception is written and the clean-up goes on.
    void tearDownGuarded()
    {
        if (!pathUp)
            return;
        try {
            tearDown();
        } catch (const std::exception& error) {
            PcieLog().Abort("%s\n", error.what());
        }
    }
};

// The PCIe downstream adapters of a router; the abort named by `missing` when it has none.
std::vector<std::uint8_t> DownAdaptersOrAbort(const CSafeString& route, const char* missing)
{
    std::vector<std::uint8_t> adapters;
    PCIeServices::getPCIeDownAdapters(route, &adapters);
    if (adapters.empty()) {
        PcieLog().Abort(missing);
        throw TEST_STATUS_ABORT;
    }
    return adapters;
}

// The set-up, its two-lane link and the PCIe path, built here rather than by PCIeServices.
void SetUpAcsPath(AcsRun& run, TestAnalyzer& analyzer)
{
    resetRUT(run.type, RESET_HOST_PORTS);
    enumerateSetup(run.type, run.rut, run.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    const std::uint8_t lane =
        isDFPSetupType(run.type)
            ? ConnectionManager::getConnectedRouterPort(run.rut, false, 1, EXERCISER_NO_DELAY, nullptr)
            : static_cast<std::uint8_t>((RouterConfigDword(run.rut, 1) >> kUpstreamAdapterShift) &
                                        kUpstreamAdapterMask);
    const SetupAdapter::TargetLinkSpeed target =
        isLinkSpeedSupported(run.rut, lane, SetupAdapter::SUPPORTED_SPEED_GEN3) ? SetupAdapter::TARGET_SPEED_GEN3
                                                                                : SetupAdapter::TARGET_SPEED_GEN2;
    configureLinkSpeedAndWidth(run.type, run.rut, run.partner, analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY), target,
                               SetupAdapter::TARGET_WIDTH_X2);
    const std::vector<std::uint8_t> host =
        DownAdaptersOrAbort(CSafeString(PCIE_HOST_ROUTE), "Host PCIe Downstream Adapters Not Found.");
    std::uint8_t chosen = host.front();
    if (run.type == AN_HUB_DFP1)
        chosen = DownAdaptersOrAbort(run.rut, "Device PCIe Downstream Adapters Not Found.").front();
    // The host port's second lane is disabled; the next two-lane configuration enables it.
    const std::uint8_t hostLane =
        ConnectionManager::getConnectedRouterPort(PCIE_HOST_ROUTE, false, 1, EXERCISER_NO_DELAY, nullptr);
    disableDFPLane(CSafeString(PCIE_HOST_ROUTE), static_cast<std::uint8_t>(hostLane + 1));
    // A bonded link trains again without its second lane: the path is set up across it once it is back.
    if (!ConnectionManager::pollForCL0(PCIE_HOST_ROUTE, hostLane)) {
        PcieLog().Error("Link on %s Adapter %u did not come back to CL0 after its second lane was disabled.",
                        PCIE_HOST_ROUTE, unsigned(hostLane));
        throw TEST_STATUS_ABORT;
    }
    run.path.m_dfpPCIeAdapter = chosen;
    setupPCIePath(run.type, run.rut, run.partner, run.path, run.hostHop);
    run.pathUp = true;
    WaitLogged(kAcsPathWait);
    WaitLogged(kAcsLinkWait);
}

void RunAcs(const PCIeTestArguments& args, AcsRun& run, TestAnalyzer& analyzer)
{
    analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
    testInit(args.segment);
    std::uint32_t vifSwitchIds = 0;
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args, &vifSwitchIds), false))
        return;
    SetUpAcsPath(run, analyzer);
    const std::uint32_t switchDeviceId = SwitchDeviceIdOf(run.rut, vifSwitchIds);
    PCIEPort mapped = PCIeServices::newPCIePort(0, 0, 0, nullptr);
    PCIEPort resetBridge;
    DiscoverDeviceSwitch(kAcsTest, switchDeviceId, mapped, resetBridge, run.status);
    ResetSecondaryBus(kAcsTest, resetBridge);
    const bool checked = CheckCapabilityDefaults(kAcsTest, resetBridge, switchDeviceId, run.status);
    EndCapabilityPass(kAcsTest, run.rut, mapped, checked, run.status);
    run.tearDown();
}

} // namespace

// Its own argument order: the VIF's port and router before the segment; the sixth is not read.
extern "C" bool TD_11_018_ACSSupportTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t portIndex,
                                         std::uint64_t routerIndex, std::uint64_t segment, std::uint64_t)
{
    const PCIeTestArguments args = ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, 0);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    AcsRun run(args.type);
    OwnTestAnalyzer analyzer;
    StartPCIeTest(kAcsTest.title);
    try {
        RunAcs(args, run, analyzer.analyzer());
    } catch (ZelUserAbort&) {
        analyzer.analyzer().stopAnalyzer(ANALYZER_PRIMARY);
        analyzer.analyzer().releaseAnalyzer();
        run.tearDownGuarded();
        throw;
    } catch (TEST_STATUS thrown) {
        run.status |= thrown;
        analyzer.analyzer().stopAnalyzer(ANALYZER_PRIMARY);
        analyzer.analyzer().releaseAnalyzer();
        run.tearDownGuarded();
        Usb4Helper()->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
        run.tearDownGuarded();
    }
    return PcieLog().StopTest(run.status);
}
