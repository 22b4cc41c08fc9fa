// TD 12.011: with E2E flow control on both rings, a receive ring nobody
// drains holds back what it has no descriptor for instead of dropping it:
// all 62 transfers come back once software frees the ring.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

namespace {

using namespace hostinterface;

constexpr unsigned kE2eTransfers = 62;
constexpr unsigned kFirstDrain = 16;
constexpr std::uint16_t kE2eBytes = 100;
constexpr unsigned kStatedRingSize = 32;
constexpr std::chrono::milliseconds kBetweenTransfers{100};
constexpr std::chrono::seconds kSettle{10};
// This test's own order of the ring pairs.
constexpr RingIterations kE2eRingModes[] = {BothLowestRing, TxHighestRxLowest, TxLowestRxHighest, BothMiddleRing};

bool E2eModeRuns(RingIterations mode, std::uint16_t maxRing)
{
    const std::vector<RingIterations> modes = RingModesToRun(maxRing);
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

void RunE2eIteration(SETUP_TYPE type, const LoopbackTopology& topology, std::uint16_t tx, std::uint16_t rx, bool raw)
{
    ZelLogger& log = HiLog();
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, %s Mode", unsigned(tx),
                                     unsigned(rx), ModeWord(raw))
                        .Text(),
                    false);
    LoopbackPath path(topology, type, tx, rx);
    path.setUp();
    log.Info("");
    log.Info("Receive Ring size is %u.", kStatedRingSize);
    log.Info("Configuring TX ring %u, RX ring %u:", unsigned(tx), unsigned(rx));
    log.Info("Raw Mode = %u, E2E Flow Control Enabled", unsigned(raw));
    FlushOutput(true);
    ProgramRings(tx, rx, raw, true, tx, false, false);
    log.Info("");
    log.Info("Sending the UUT a series of %u loopback transfers that are each %u-byte in length...", kE2eTransfers,
             unsigned(kE2eBytes));
    FlushOutput(true);
    for (unsigned i = 0; i < kE2eTransfers; ++i) {
        log.DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        SendTransfer(tx, kE2eBytes, raw, false, true);
        FlushOutput(true);
        HostInterfaceWait(kBetweenTransfers);
    }
    log.DoWritePrintOnly(0, "\n");
    log.Info("");
    log.Info("Waiting 10 seconds...");
    FlushOutput(true);
    HostInterfaceWait(kSettle);
    log.Info("Emptying %u Tunneled Packets from the Receive Descriptors...", kFirstDrain);
    FlushOutput(true);
    unsigned received = 0;
    for (unsigned i = 1; i <= kFirstDrain; ++i) {
        if (HALCheckIfSingleTunneledPacketReceived(rx))
            ++received;
        else
            log.Warning("%s %u not Returned.", TransferLabel(raw), i);
    }
    log.Info("Waiting 10 seconds...");
    FlushOutput(true);
    HostInterfaceWait(kSettle);
    log.Info("Emptying the reamining Tunneled Packets from the Receive Descriptors...");
    FlushOutput(true);
    while (HALCheckIfSingleTunneledPacketReceived(rx))
        ++received;
    const char* plural = raw ? "Packets" : "Frames";
    log.Info("");
    log.Info("Verifying that %u Tunneled %s were received back...", kE2eTransfers, plural);
    FlushOutput(true);
    if (received == kE2eTransfers) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %u %s were received back.", kE2eTransfers, plural);
    } else {
        log.Write(TEST_STATUS_ERROR, "Received %u %s back, Expected %u %s", received, plural, kE2eTransfers, plural);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_2_2_3_2);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_2_2_3_3);
    }
    FlushOutput(true);
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_011_E2eFlowControlTest(std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest("TD 12.011 E2E Flow Control Test", [&] {
        const LoopbackTopology topology = PrepareLoopbackTest(type, nullptr);
        // Without a data ring there is no path to test (a case the test's definition leaves open).
        if (topology.totalPaths < 2)
            throw ZelRunTimeException(CFormattedString("Host interface reports %u Total Paths; at least 2 are needed.",
                                                       unsigned(topology.totalPaths))
                                          .Text(),
                                      TEST_STATUS_ABORT);
        for (const RingIterations mode : kE2eRingModes) {
            if (!E2eModeRuns(mode, topology.maxRing))
                continue;
            const std::uint16_t tx = HostInterfaceCommon::getRingTXfromRingMode(mode, topology.maxRing);
            const std::uint16_t rx = HostInterfaceCommon::getRingRXfromRingMode(mode, topology.maxRing);
            for (const bool raw : {true, false})
                RunE2eIteration(type, topology, tx, rx, raw);
        }
    });
}
