// TD 5.008: the port under test, as the egress adapter of the link, syncs its credits as each
// flow-control mode asks: no credit sync with flow control disabled; path and shared-buffer
// credit syncs every tSync, no tunnelled packet before the far ingress adapter reported
// credits, and PCC and SCC counting the packets forwarded, with 1 test credit on the ingress
// adapter facing the port and 3 elsewhere. The verification scripts judge the trace.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabrictests/transport/FlowControlParts.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace td_5_008 {

using namespace flow_control;

constexpr const char* kShortName = "TD 5.008";
constexpr unsigned short kAdpCs3 = 3;
constexpr std::uint32_t kSharedBufferingCapable = 0x80000000;
constexpr auto kBeforeTrace = std::chrono::seconds(1);

const char* const kSetUpAnnouncements[] = {
    "Setting up Host Interface loopback Path with Flow Control Disabled...",
    "\nSetting up a Host Interface loopback Path with Dedicated Flow Control...\n(Path Credits on Ingress Adapter "
    "connected to the PUT = 1)\n(Path Credits on the rest of the Adapters along the Path = 3)",
    "\nSetting up Host Interface loopback Path with Restricted Shared Flow Control...\n(In the Ingress Adapter "
    "connected to the PUT, Path Credits Allocated and Link Credits Allocated = 1)\n(In the rest of the Adapters along "
    "the loopback Path, Path Credits Allocated and Link Credits Allocated = 3)",
    "\nSetting up Host Interface loopback Path with Shared Flow Control...\n(In the Ingress Adapter connected to the "
    "PUT, Link Credits Allocated = 1)\n(In the rest of the Adapters along the loopback Path, Link Credits Allocated = "
    "3)",
};

struct SyncChecks {
    FlowControlRun& fc;

    TestAnalyzer* analyzer() const { return &fc.run.analyzer; }

    void announce(const char* text) const { ConfigLog().Info(text, unsigned(kHopId)); }

    void noSync() const
    {
        announce("Verifying that the UUT did not send any Credit Sync Packets for Path %u...");
        if (TransportCommon::findCreditSyncPacket(analyzer(), fc.run.setup, kHopId, DONT_EXPECT_PACKET, PATH_BUFFERS,
                                                  DONT_WAIT_FOR_READ))
            LogPass("Verified that no Credit Sync Packets were sent for Path %u while Flow Control was Disabled.",
                    unsigned(kHopId));
    }
    void pathEveryTSync() const
    {
        announce("Verifying that UUT sent a Path Credit Sync Packet for Path %u every tSync...");
        if (TransportCommon::checkCreditSyncPacketTimeInterval(analyzer(), fc.run.setup, kHopId, PATH_BUFFERS))
            LogPass("Verified that UUT sent a Path Credit Sync Packet for Path %u every tSync.", unsigned(kHopId));
    }
    void sharedEveryTSync() const
    {
        announce("Verifying that UUT sent a Shared Credit Sync Packet every tSync...");
        if (TransportCommon::checkCreditSyncPacketTimeInterval(analyzer(), fc.run.setup, kHopId, SHARED_BUFFERS))
            LogPass("Verified that UUT sent a Shared Credit Sync Packet every tSync.");
    }
    void noPacketBeforeCredits(std::uint32_t buffers) const
    {
        announce("Verifying that UUT did not transmit a Tunneled Packet on the loopback Path until the Ingress Adapter "
                 "reported available credits...");
        if (TransportCommon::checkTunneledPacketAfterCreditsReport(analyzer(), fc.run.setup, kHopId,
                                                                   EPathOrSharedBuffers(buffers)))
            LogPass("Verified that UUT did not transmit Tunneled Packets until the Ingress Adapter reported available "
                    "credits.");
    }
    void pccFollowsPackets() const
    {
        announce("Verifying that the PCC field in each Path Credit Sync Packet from the UUT is based on the number of "
                 "Transport Layer Packets forwarded by the UUT...");
        if (TransportCommon::verifyCreditSyncPacketCredits(analyzer(), fc.run.setup, kHopId, PATH_BUFFERS))
            LogPass("Verified that the PCC field in each Path Credit Sync Packet from the UUT is based on the number of "
                    "Transport Layer Packets forwarded.");
    }
    void sccFollowsPackets() const
    {
        announce("Verifying that the SCC field in each Shared Credit Sync Packet is based on number of Transport Layer "
                 "Packets forwarded by the UUT...");
        if (TransportCommon::verifyCreditSyncPacketCredits(analyzer(), fc.run.setup, kHopId, SHARED_BUFFERS))
            LogPass("Verified that the SCC field in each Shared Credit Sync Packet is based on the number of Transport "
                    "Layer Packets forwarded.");
    }

    void part(unsigned number) const
    {
        switch (number) {
        case 1:
            noSync();
            return;
        case 2:
            pathEveryTSync();
            noPacketBeforeCredits(0);
            pccFollowsPackets();
            return;
        case 3:
            pathEveryTSync();
            sharedEveryTSync();
            noPacketBeforeCredits(2);
            pccFollowsPackets();
            sccFollowsPackets();
            return;
        default:
            sharedEveryTSync();
            noPacketBeforeCredits(1);
            sccFollowsPackets();
            return;
        }
    }
};

void RunPart(FlowControlRun& fc, const Part& part)
{
    ZelLogger& log = ConfigLog();
    TransportAnalyzerRun& run = fc.run;
    PartHeader(part);
    const bool first = part.number == 1;
    if (!first)
        PreparePart(fc, part);
    log.Info(kSetUpAnnouncements[part.number - 1]);
    FlushOutput(true);
    SetUpLoopback(fc, part.mode, first ? COMPUTE_TEST_CREDITS : FORCE_TEST_CREDITS_1);
    CTestCleanerHostInterfacePath guard{true, run.setup, run.rut, run.partner, fc.port, fc.hostInterface,
                                        static_cast<std::uint8_t>(kHopId), static_cast<std::uint8_t>(kRing),
                                        static_cast<std::uint8_t>(kRing)};
    if (!first)
        SendBurst();
    log.Info(first ? "\nWaiting 1 second..." : "Waiting 1 second...");
    FlushOutput(true);
    Clock::sleep_for(kBeforeTrace);
    log.Info(first || part.number == 4 ? "\nStopping Analyzer and processing trace..."
                                       : "\nStopping analyzer and processing trace...");
    CheckPartTrace(fc, part, "Failed to get trace from analyzer. Credit Sync Packets were not verified.",
                   [&] { SyncChecks{fc}.part(part.number); });
    TearDownLoopback(fc, "\nTearing down Host Interface loopback Path...", guard);
}

void Run(TransportAnalyzerRun& run)
{
    ZelLogger& log = ConfigLog();
    FlowControlRun fc{run};
    StartFlowControlTest(fc, true);
    const bool shared = (PortDword(fc, "PORT", kAdpCs3) & kSharedBufferingCapable) != 0;
    log.Info("Shared Buffering Capable bit: %ub", shared ? 1u : 0u);
    RunParts(
        fc, shared, [&] { log.Info("Shared Buffering Capable bit is 0b. Skipping Parts 3 and 4."); }, &RunPart);
}

} // namespace td_5_008

extern "C" bool TD_5_8_EgressAdapterFlowControlHostsAndHubsOnlyTest(std::uint64_t setupType)
{
    return RunTransportAnalyzerTest("TD 5.008 Egress Adapter Flow Control Hosts And Hubs Only Test",
                                    td_5_008::kShortName, setupType, ANALYZER_BETWEEN_UNITS, &td_5_008::Run);
}
