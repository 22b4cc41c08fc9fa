// TD 12.005: with a direction's Interrupt Enable off, ten transfers in raw or
// frame mode raise no completion interrupt in that direction.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr unsigned kSilentTransfers = 10;
constexpr std::uint16_t kSilentRawBytes = 256;
constexpr std::uint16_t kSilentFrameBytes = 4096;
constexpr std::chrono::milliseconds kSilentSettle{10};

void RunInterruptDisableIteration(SETUP_TYPE type, const LoopbackTopology& topology, std::uint16_t tx,
                                  std::uint16_t rx, bool e2e, bool raw, bool txInterrupts)
{
    ZelLogger& log = HiLog();
    const bool rxInterrupts = !txInterrupts;
    const std::uint16_t size = raw ? kSilentRawBytes : kSilentFrameBytes;
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, E2E Flow Control %s, "
                                     "%s Mode, Transmit Interrupt %s, Receive Interrupt %s",
                                     unsigned(tx), unsigned(rx), EnabledWord(e2e), ModeWord(raw),
                                     EnabledWord(txInterrupts), EnabledWord(rxInterrupts))
                        .Text());
    const std::uint64_t txBefore = InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    const std::uint64_t rxBefore = InterruptCount(USB4_INTERRUPT_RX_RING, rx);
    LoopbackPath path(topology, type, tx, rx);
    path.setUp("Setting up loopback Path...");
    log.Info("");
    log.Info("Configuring TX Ring = %u, RX Ring = %u", unsigned(tx), unsigned(rx));
    ProgramRings(tx, rx, raw, e2e, tx, txInterrupts, rxInterrupts);
    log.Info("Raw Mode = %u, E2E Flow Control = %u, E2E HopID = %u", unsigned(raw), unsigned(e2e), unsigned(tx));
    log.Info("TX Interrupt Enable = %u, RX Interrupt Enable = %u", unsigned(txInterrupts), unsigned(rxInterrupts));
    log.Info("");
    log.Info("Initiating a series of %u %u-byte loopback %s Transfers...", kSilentTransfers, unsigned(size),
             TransferLabel(raw));
    log.Info("Resetting ISR...");
    FlushOutput(true);
    HALResetISR();
    for (unsigned i = 1; i <= kSilentTransfers; ++i) {
        log.Info("%s %u...", TransferLabel(raw), i);
        SendTransfer(tx, size, raw, txInterrupts);
        FlushOutput(true);
    }
    HostInterfaceWait(kSilentSettle);
    log.Info("");
    const char* direction = txInterrupts ? "Receive" : "Transmit";
    log.Info("Verifying that the UUT did not send any interrupts for %s Descriptor completion...", direction);
    FlushOutput(true);
    const std::uint64_t after = txInterrupts ? InterruptCount(USB4_INTERRUPT_RX_RING, rx)
                                             : InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    if (after <= (txInterrupts ? rxBefore : txBefore)) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                  txInterrupts ? "Verified no Receive Descriptor completion interrupts sent while Receive Interrupts "
                                 "Disabled."
                               : "Verified no Tramsit Descriptor completion interrupts sent while Transmit Interrupts "
                                 "Disabled.");
    } else {
        log.Write(TEST_STATUS_ERROR, txInterrupts ? "UUT sent interrupts for Receive Descriptor completion while "
                                                    "Receive Interrupts Disabled."
                                                  : "UUT sent interrupts for Transmit Descriptor completion while "
                                                    "Tramsmit Interrupts Disabled.");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_5_2_2);
    }
    FlushOutput(true);
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_005_InterruptDisableTest(std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest("TD 12.005 Interrupt Disable Test", [&] {
        const LoopbackTopology topology = PrepareRingMaxTest(type);
        for (const RingIterations mode : RingModesToRun(topology.maxRing)) {
            const std::uint16_t tx = HostInterfaceCommon::getRingTXfromRingMode(mode, topology.maxRing);
            const std::uint16_t rx = HostInterfaceCommon::getRingRXfromRingMode(mode, topology.maxRing);
            HiLog().Info("Enable interrupts.");
            FlushOutput(true);
            HALSetInterrupts(tx, rx, true);
            for (const bool e2e : {true, false})
                for (const bool raw : {true, false})
                    for (const bool txInterrupts : {false, true})
                        RunInterruptDisableIteration(type, topology, tx, rx, e2e, raw, txInterrupts);
            HiLog().Info("");
            HiLog().Info("Disable interrupts.");
            HALSetInterrupts(tx, rx, false);
        }
    });
}
