// TD 12.006: a receive ring whose valid bit is cleared takes no data; once the
// path and the ring are set up again, data arrives whole and in order. No E2E
// packets travel, as neither ring has E2E flow control.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

namespace {

using namespace hostinterface;

constexpr std::uint16_t kDisabledRingBytes = 256;
constexpr unsigned kCompletionLooks = 5;
constexpr std::chrono::milliseconds kCompletionPoll{100};

void AnnounceTransfer(std::uint16_t tx, bool raw)
{
    HiLog().Info("");
    HiLog().Info("Initiating a loopback transfer which is %u-bytes in length...", unsigned(kDisabledRingBytes));
    FlushOutput(true);
    SendTransfer(tx, kDisabledRingBytes, raw, false);
}

void WaitForFirstTransfer(std::uint16_t rx)
{
    HiLog().Info("Waiting for transfer to complete...");
    FlushOutput(true);
    for (unsigned look = 0; look < kCompletionLooks; ++look) {
        bool received = false;
        HALCheckIfTunneledPacketReceived(&received, rx, false);
        if (received) {
            HiLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Transfer complete.");
            FlushOutput(true);
            return;
        }
        HostInterfaceWait(kCompletionPoll);
    }
    throw ZelRunTimeException("Transfer did not complete.", TEST_STATUS_ABORT);
}

void RunRingDisabledIteration(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const LoopbackTopology& topology,
                              std::uint16_t tx, std::uint16_t rx, bool raw)
{
    ZelLogger& log = HiLog();
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, %s Mode", unsigned(tx),
                                     unsigned(rx), ModeWord(raw))
                        .Text());
    // Phase 1: the ring works.
    LoopbackPath path(topology, type, tx, rx);
    path.setUp();
    log.Info("");
    log.Info("Configuring TX ring %u, RX ring %u:", unsigned(tx), unsigned(rx));
    log.Info("Raw Mode = %u, E2E Flow Control %s", unsigned(raw), EnabledWord(false));
    FlushOutput(true);
    ProgramRings(tx, rx, raw, false, 0, false, false);
    analyzer.start();
    AnnounceTransfer(tx, raw);
    WaitForFirstTransfer(rx);

    // Phase 2: the ring is invalid.
    log.Info("Setting the Valid bit in the Receive Descriptor Ring to 0b...");
    FlushOutput(true);
    HALDisableRing(RingID{RingID::RECEIVE, rx});
    HALClearRxRing(rx);
    AnnounceTransfer(tx, raw);
    sleepForOneMinute();
    log.Info("Continuing Test...");
    log.Info("Verifying transfer...");
    FlushOutput(true);
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, rx, true);
    if (received)
        log.Write(TEST_STATUS_FAIL, "Transfer was received while Receive Ring was Invalid.");
    else
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that transfer was not received on the Receive Ring.");
    path.tearDown(false);

    // Phase 3: the ring works again.
    log.Info("");
    path.setUp();
    ProgramRings(tx, rx, raw, false, 0, false, false);
    AnnounceTransfer(tx, raw);
    log.Info("");
    log.Info("Verifying that all data transmitted in the loopback transfer is received back...");
    FlushOutput(true);
    received = false;
    HALCheckIfTunneledPacketReceived(&received, rx, true);
    if (received)
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received back on Ring %u.", unsigned(rx));
    else
        log.Write(TEST_STATUS_FAIL, "Ring %u: Data transmitted in the loopback tranfser was not received back.",
                  unsigned(rx));
    log.Info("Verifying that the data sent is in the correct order...");
    FlushOutput(true);
    if (compareSentAndReceiveData(rx, kDisabledRingBytes, PATTERN_DWORDS))
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received in the correct order on Ring %u.",
                  unsigned(rx));
    else
        log.Write(TEST_STATUS_FAIL, "Ring %u: Data sent is not in the correct order.", unsigned(rx));
    HALClearAndAckRxRing();

    if (analyzer.recording()) {
        log.Info("");
        log.Info("Stopping analyzer and saving trace...");
        FlushOutput(true);
        const CFormattedString trace("%s_TX_%u_RX_%u_%s_Mode", "TD 12.006", unsigned(tx), unsigned(rx), ModeWord(raw));
        if (analyzer.saveTrace(trace.Text(), "Failed to get trace from analyzer. E2E Credit Packets were not verified.")) {
            log.Info("Parsing trace to verify that no E2E Credit Sync or Credit Grant packets were sent...");
            FlushOutput(true);
            if (analyzer.runScript(type, "TD.12.006.vse", nullptr))
                log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                          "Verified that no E2E Credit Sync or Credit Grant packets were found in trace.");
        }
    }
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_006_RingDisabledTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunHostInterfaceTest("TD 12.006 Rx Ring Disabled Test", [&] {
        HostInterfaceAnalyzer analyzer(usage, "TD 12.006");
        const LoopbackTopology topology = PrepareLoopbackTest(type, &analyzer);
        ForEachRingPair(topology.maxRing, false, [&](std::uint16_t tx, std::uint16_t rx) {
            for (const bool raw : {true, false})
                RunRingDisabledIteration(type, analyzer, topology, tx, rx, raw);
        });
    });
}
