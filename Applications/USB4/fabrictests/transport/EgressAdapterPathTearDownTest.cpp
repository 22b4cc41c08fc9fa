// TD 5.010: a router tears a path down where it leaves towards the port under test: it answers
// the write that clears the entry's Valid bit, drains the entry, sends no path credit sync
// afterwards (but a shared-buffers one during it) and carries no packet after tTeardown.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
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
#include "groundwork/Clock.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace td_5_010 {

using namespace path_teardown;

constexpr auto REQ_NOTHING_AFTER_TEARDOWN = static_cast<EUSB4_Assertions>(796); // 5.4.1.5

constexpr const char* kShortName = "TD 5.010";
constexpr std::uint8_t kSecondaryHopId = 9;
constexpr std::uint8_t kSecondaryRing = 2;
constexpr std::uint32_t kSecondaryPathFlagMask = 0x7FC;
constexpr unsigned short kHostInterfaceEntryDword = 2;
constexpr unsigned kPacketsBefore = 10;
constexpr int kFewPackets = 100;
constexpr auto kAfterMarkers = std::chrono::milliseconds(128);

struct Ports {
    std::uint8_t port = 0;
    std::uint8_t hostInterface = 0;
    std::uint8_t tearDownAdapter = 0;
    unsigned short tearDownDword = kMainEntryDword;
    bool secondary = false;
};

Ports FindPorts(TransportAnalyzerRun& run)
{
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.rut.get(), 0, "DEVICE", linkfields::ROUTER_CS_1, &cs1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    Ports ports;
    ports.secondary = (cs1 & kSecondaryPathFlagMask) != 0;
    ports.hostInterface = getHIAdapter("0 0 0 0 0 0 0");
    const std::uint8_t conn = ConnectionManager::getConnectedRouterPort(run.rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    const auto upstream = static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(cs1));
    ports.port = isUFPSetupType(run.setup) ? upstream : conn;
    if (run.setup == AN_HOST_DFP1) {
        ports.tearDownAdapter = ports.hostInterface;
        ports.tearDownDword = kHostInterfaceEntryDword;
    } else {
        ports.tearDownAdapter = run.setup == AN_HUB_UFP2 ? conn : upstream;
    }
    return ports;
}

void CheckTrace(TransportAnalyzerRun& run, FLOW_CONTROL mode, bool secondary)
{
    ZelLogger& log = ConfigLog();
    if (TransportCommon::getPacketsCount(&run.analyzer) < kFewPackets)
        log.Write(TEST_STATUS_WARNING, "Packets count in trace is low, this could indicate recording misconfiguration.");
    if (secondary && (mode == FLOW_CONTROL_SHARED || mode == FLOW_CONTROL_RESTRICTED_SHARED)) {
        log.Info("Verifying that UUT sent a Shared Buffers Credit Sync packet for the Main Path between Read 1 and "
                 "Read 2...");
        if (TransportCommon::findCreditSyncPacket(&run.analyzer, run.setup, kMainHopId, EXPECT_PACKET,
                                                  SHARED_BUFFERS, WAIT_FOR_READ))
            LogPass("Verified that UUT sent a Shared Buffers Credit Sync Packet for the Main Path between Read 1 and "
                    "Read 2.");
    }
    log.Info("Verifying that UUT did not send any Path Credit Sync Packets for the Main Path after Read 2...");
    if (TransportCommon::findCreditSyncPacket(&run.analyzer, run.setup, kMainHopId, DONT_EXPECT_PACKET, PATH_BUFFERS,
                                              WAIT_FOR_READ))
        LogPass("Verified that UUT did not send any Path Credit Sync Packets for the Main Path after Read 2.");
}

void Iterate(TransportAnalyzerRun& run, FLOW_CONTROL mode, const Ports& ports)
{
    ZelLogger& log = ConfigLog();
    const CSafeString modeName = TransportCommon::getFlowControlString(mode);
    StartIteration(run, mode);
    log.Info("\nConfiguring the loopback Main Path with %s...", modeName.get());
    CTestCleanerHostInterfacePath main{false, run.setup, run.rut, run.partner, ports.port, ports.hostInterface,
                                       kMainHopId, kMainRing, kMainRing};
    setupHostInterfaceLoopBackPath(run.rut, run.partner, ports.port, ports.hostInterface, run.setup, mode, kMainHopId,
                                   kMainRing, kMainRing, COMPUTE_TEST_CREDITS, false, false, 0, CONFIGURE_RINGS);
    main.m_active = true;
    CTestCleanerHostInterfacePath secondary{false, run.setup, run.rut, run.partner, ports.port, ports.hostInterface,
                                            kSecondaryHopId, kSecondaryRing, kSecondaryRing};
    if (ports.secondary) {
        log.Info("\nConfiguring the loopback Secondary Path with %s...", modeName.get());
        setupHostInterfaceLoopBackPath(run.rut, run.partner, ports.port, ports.hostInterface, run.setup, mode,
                                       kSecondaryHopId, kSecondaryRing, kSecondaryRing, COMPUTE_TEST_CREDITS, false,
                                       false, 0, CONFIGURE_RINGS);
        secondary.m_active = true;
    }
    log.Info("\nSending %u Tunneled Packets on the loopback Main Path...", kPacketsBefore);
    SendMainPathPackets(kPacketsBefore, true);
    log.Info("Sending Read 1 to the Compliance Device...");
    ReadPartnerMarker(run);
    log.Info("Writing 0b to Valid bit in Router %s, Adapter %u, Path %u Configuration Space\n(Hop between %s)",
             run.rut.get(), unsigned(ports.tearDownAdapter), unsigned(ports.tearDownDword / 2),
             run.setup == AN_HOST_DFP1 ? "Host Interface Adapter and PUT" : "Lane Adapter and PUT");
    const EUSB4EventCode code = ClearValid(run, ports.tearDownAdapter, ports.tearDownDword);
    log.Info("Sending Read 2 to Compliance Device...");
    ReadPartnerMarker(run);
    log.Info("Waiting 128 ms...");
    Clock::sleep_for(kAfterMarkers);
    bool traced = false;
    if (run.usage == ANALYZER_BETWEEN_UNITS) {
        log.Info("\nStopping Analyzer...");
        traced = run.analyzer.stopAnalyzerAndRunBackgroundCheck(
            run.setup, CFormattedString("%s_%s", kShortName, modeName.get()).Text(), true, ANALYZER_PRIMARY);
        if (!traced)
            log.Write(TEST_STATUS_ABORT, "Failed to get trace. Did not verify Path Credit Sync Packets in trace.");
    }
    log.Info("Verifying that UUT sent a Write Response for write to the Valid bit on the Main Path...");
    CheckWriteResponse(code);
    if (traced)
        CheckTrace(run, mode, ports.secondary);
    log.Info("\nPolling Pending Packets bit for the Main Path...");
    PollPendingPackets(run, ports.tearDownAdapter, ports.tearDownDword);
    SendPacketsAfterTearDown(REQ_NOTHING_AFTER_TEARDOWN, "loopback Main Path");
    if (ports.secondary) {
        log.Info("");
        log.Info("Tearing down the loopback Secondary Path...");
        tearDownHostInterfaceLoopBackPath(run.setup, run.rut, run.partner, ports.port, ports.hostInterface,
                                          kSecondaryHopId, kSecondaryRing, kSecondaryRing, CONFIGURE_RINGS);
        secondary.m_active = false;
    }
    log.Info("");
    log.Info("Tearing down the loopback Main Path...");
    tearDownHostInterfaceLoopBackPath(run.setup, run.rut, run.partner, ports.port, ports.hostInterface, kMainHopId,
                                      kMainRing, kMainRing, CONFIGURE_RINGS);
    main.m_active = false;
}

void Run(TransportAnalyzerRun& run)
{
    if (!PrepareAnalyzer(run, false))
        return;
    PrepareRouterUnderTest(run, true);
    const Ports ports = FindPorts(run);
    for (const FLOW_CONTROL mode : FlowControlIterations(SharedBufferingCapable(run, ports.port)))
        Iterate(run, mode, ports);
}

} // namespace td_5_010

extern "C" bool TD_5_10_EgressAdapterPathTearDownHostsAndHubsOnlyTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunTransportAnalyzerTest("TD 5.010 Egress Adapter Path Tear Down Hosts And Hubs Only Test",
                                    td_5_010::kShortName, setupType, usage, &td_5_010::Run);
}
