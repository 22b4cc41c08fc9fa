// TD 5.006: a router drops tunnelled packets that arrive on a path whose entry at the ingress
// adapter is not valid: a host-interface loopback path through the port under test, every hop set
// up but that one, carries ten packets and none may come back.
#include "fabrictests/transport/TransportLayerTests.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/TestCleaners.h"
#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "procedures/internal/LinkFields.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/transport/AnalyzerSteps.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>

namespace td_5_006 {

constexpr auto REQ_INVALID_PATH_DROPPED = static_cast<EUSB4_Assertions>(678); // 5.2.4.3.1

constexpr const char* kShortName = "TD 5.006";
constexpr unsigned short kHopId = 8;
constexpr unsigned short kRing = 1;
constexpr unsigned kPackets = 10;
constexpr unsigned short kPacketBytes = 8;
constexpr unsigned kWaitSeconds = 10;
constexpr auto kEndOfFramePdf = static_cast<EUSB4ControlProtocol>(13);
constexpr unsigned short kAdpCs5 = 5;
constexpr std::uint32_t kMaxInputHopIdMask = 0x000007FF;
constexpr std::uint32_t kMaxOutputHopIdMask = 0x003FF800;
constexpr unsigned kMaxOutputHopIdShift = 11;

std::uint32_t ReadDword(const CSafeString& route, std::uint8_t adapter, const char* space, unsigned short dword)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, space, dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void Run(TransportAnalyzerRun& run)
{
    StartTransportAnalyzer(run, AnalyzersManager::RECORDING_FILE_2_LANE, true);
    PrepareRouterUnderTest(run, true);
    ZelLogger& log = ConfigLog();
    log.Info("");
    log.Info("Retrieving UUT data...");
    const std::uint32_t cs1 = ReadDword(run.rut, 0, "DEVICE", linkfields::ROUTER_CS_1);
    const std::uint8_t hostInterface = getHIAdapter("0 0 0 0 0 0 0");
    log.Info("Searching for Connected USB4 adapter...");
    const bool ufp = isUFPSetupType(run.setup);
    const std::uint8_t port = ufp ? static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(cs1))
                                  : ConnectionManager::getConnectedRouterPort(run.rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (port == linkfields::kNoAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not find valid Adapter on %s.", run.rut.get());
    log.Info("Found %s Adapter %u", ufp ? "Upstream" : "Downstream", unsigned(port));
    const std::uint32_t cs5 = ReadDword(run.rut, port, "PORT", kAdpCs5);
    log.Info("Max Input HopID: %u\nMax Output HopID: %u\nMax Adapter: %u", cs5 & kMaxInputHopIdMask,
             (cs5 & kMaxOutputHopIdMask) >> kMaxOutputHopIdShift, linkfields::kMaxAdapter.get(cs1));

    log.Info("\nSetting up a Host Interface loopback Path...");
    CTestCleanerHostInterfacePath path{true, run.setup, run.rut, run.partner, port, hostInterface,
                                       static_cast<std::uint8_t>(kHopId), static_cast<std::uint8_t>(kRing),
                                       static_cast<std::uint8_t>(kRing)};
    setupHostInterfaceLoopBackPath(run.rut, run.partner, port, hostInterface, run.setup, FLOW_CONTROL_DEDICATED, kHopId,
                                   kRing, kRing, COMPUTE_TEST_CREDITS, true, false, 0, CONFIGURE_RINGS);
    log.Info("\nSending %u Host Interface Tunneled packets on loopback Path...", kPackets);
    for (unsigned i = 0; i < kPackets; ++i) {
        log.DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        HALSendUSB4HostInterfaceTunneledPacket(kRing, kPacketBytes, INCREMENTAL_DOUBLEWORD, false, nullptr,
                                               false, kEndOfFramePdf, PDF_READ);
    }
    log.Info("Waiting %u seconds...", kWaitSeconds);
    Clock::sleep_for(std::chrono::seconds(kWaitSeconds));
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, kRing, false);
    if (received)
        LogRequirementFailure(REQ_INVALID_PATH_DROPPED,
                              "Tunneled Packets were received on the Loopback path despite the path on Adapter %u "
                              "being unconfigured.",
                              unsigned(port));
    else
        LogPass("Verified that no Tunneled Packets were received on the Loopback path through Adapter %u.",
                unsigned(port));
    log.Info("\nTearing down Host Interface loopback Path...");
    tearDownHostInterfaceLoopBackPath(run.setup, run.rut, run.partner, port, hostInterface, kHopId, kRing, kRing,
                                      CONFIGURE_RINGS);
    path.m_active = false;
    StopTransportAnalyzer(run);
}

} // namespace td_5_006

extern "C" bool TD_5_6_UnconfiguredPathHostsandHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunTransportAnalyzerTest("TD 5.006 Unconfigured Path Hosts and Hubs Only Test", td_5_006::kShortName,
                                    setupType, usage, &td_5_006::Run);
}
