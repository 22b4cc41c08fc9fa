// TD 5.011: a router tears a path down where it enters at the port under test: it answers the
// write that clears the entry's Valid bit, drains the entry, grants no path credits afterwards
// and drops every packet that arrives on the path after tTeardown.
#include "fabrictests/transport/TransportLayerTests.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "groundwork/FormattedString.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabrictests/transport/PathTearDown.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "procedures/internal/LinkFields.h"

namespace td_5_011 {

constexpr auto REQ_DROPPED_AFTER_TEARDOWN = static_cast<EUSB4_Assertions>(797); // 5.4.2.1

constexpr const char* kShortName = "TD 5.011";
constexpr unsigned kPacketsBefore = 10;

std::uint8_t PortUnderTest(TransportAnalyzerRun& run)
{
    if (!isUFPSetupType(run.setup))
        return ConnectionManager::getConnectedRouterPort(run.rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.rut.get(), 0, "DEVICE", linkfields::ROUTER_CS_1, &cs1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(cs1));
}

void Iterate(TransportAnalyzerRun& run, FLOW_CONTROL mode, std::uint8_t port, std::uint8_t hostInterface)
{
    using namespace path_teardown;
    ZelLogger& log = ConfigLog();
    const CSafeString modeName = TransportCommon::getFlowControlString(mode);
    StartIteration(run, mode);
    log.Info("\nConfiguring the loopback Main Path with %s...", modeName.get());
    CTestCleanerHostInterfacePath path{false, run.setup, run.rut, run.partner, port, hostInterface,
                                       kMainHopId, kMainRing, kMainRing};
    setupHostInterfaceLoopBackPath(run.rut, run.partner, port, hostInterface, run.setup, mode, kMainHopId, kMainRing,
                                   kMainRing, COMPUTE_TEST_CREDITS, false, false, 0, CONFIGURE_RINGS);
    path.m_active = true;
    log.Info("\nSending %u Tunneled Packets on the loopback Path...", kPacketsBefore);
    SendMainPathPackets(kPacketsBefore, true);
    log.Info("Sending Read 1 to the Compliance Device...");
    ReadPartnerMarker(run);
    log.Info("\nWriting 0b to Valid bit in Router %s, Adapter %u, Path %u Configuration Space\n(Hop betweenn %s)",
             run.rut.get(), unsigned(port), unsigned(kMainHopId),
             run.setup == AN_HOST_DFP1 ? "PUT and Host Interface Adapter" : "PUT and Lane Adapter");
    const EUSB4EventCode code = ClearValid(run, port, kMainEntryDword);
    log.Info("Sending Read 2 to the Compliance Device...");
    ReadPartnerMarker(run);
    log.Info("Verifying that UUT sent a Write Response for write to the Valid bit on Path %u...", unsigned(kMainHopId));
    CheckWriteResponse(code);
    log.Info("\nPolling Pending Packets bit for Path %u...", unsigned(kMainHopId));
    PollPendingPackets(run, port, kMainEntryDword);
    SendPacketsAfterTearDown(REQ_DROPPED_AFTER_TEARDOWN, "loopback Path");
    if (run.usage == ANALYZER_BETWEEN_UNITS) {
        log.Info("\nStopping Analyzer...");
        if (!run.analyzer.stopAnalyzerAndRunBackgroundCheck(
                run.setup, CFormattedString("%s_%s", kShortName, modeName.get()).Text(), true, ANALYZER_PRIMARY)) {
            log.Write(TEST_STATUS_ABORT, "Failed to get trace from analyzer. Path Credit Grant Packets were not verified.");
        } else {
            log.Info("Verifying that the UUT did not send any Path Credit Grant Packets for Path %u after Read 2 (Path "
                     "Teardown)...",
                     unsigned(kMainHopId));
            if (TransportCommon::findCreditGrantPacket(&run.analyzer, run.setup, kMainHopId, DONT_EXPECT_PACKET,
                                                       PATH_BUFFERS, WAIT_FOR_READ))
                LogPass("Verified that UUT did not send any Path Credit Grant Packets for Path %u after Read 2 (Path "
                        "Teardown).",
                        unsigned(kMainHopId));
        }
    }
    log.Info("\nTearing down the loopback Path...");
    tearDownHostInterfaceLoopBackPath(run.setup, run.rut, run.partner, port, hostInterface, kMainHopId, kMainRing,
                                      kMainRing, CONFIGURE_RINGS);
    path.m_active = false;
}

void Run(TransportAnalyzerRun& run)
{
    if (!path_teardown::PrepareAnalyzer(run, true))
        return;
    PrepareRouterUnderTest(run, true);
    const std::uint8_t hostInterface = getHIAdapter("0 0 0 0 0 0 0");
    const std::uint8_t port = PortUnderTest(run);
    for (const FLOW_CONTROL mode : path_teardown::FlowControlIterations(path_teardown::SharedBufferingCapable(run, port)))
        Iterate(run, mode, port, hostInterface);
}

} // namespace td_5_011

extern "C" bool TD_5_11_IngressAdapterPathTearDownHostsAndHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunTransportAnalyzerTest("TD 5.011 Ingress Adapter Path Tear Down Hosts And Hubs Only Test",
                                    td_5_011::kShortName, setupType, usage, &td_5_011::Run);
}
