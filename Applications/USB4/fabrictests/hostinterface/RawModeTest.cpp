// TD 12.003: in raw mode one tunnelled packet of 1, 100 or 256 bytes comes
// back in one receive descriptor, with both descriptors written back as
// posted, interrupts on both rings and the data unchanged.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/DescriptorStatus.h"
#include "fabrictests/hostinterface/HostInterfaceCommon.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/LoopbackTransfer.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr std::uint16_t kRawSizes[] = {1, 100, 256};
// Raw packets carry these in every descriptor, the reverse of the ring control's.
constexpr std::uint8_t kRawEofPdf = 1;
constexpr std::uint8_t kRawSofPdf = 0xD;
constexpr std::chrono::milliseconds kRawInterruptSettle{10};

constexpr InterruptLines kRawReceiveInterrupt{
    "Verifying that UUT issues an interrupt for the Receive Descriptor Ring...",
    "Verified that an interrupt was issued by the UUT (Current Interrupt Counter = %d, Previous Interrupt Counter = "
    "%d).",
    "Found no interrupts issued by the UUT (Current Interrupt Counter = %d, Previous Interrupt Counter = %d)."};

void RunRawIteration(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const LoopbackTopology& topology,
                     std::uint16_t tx, std::uint16_t rx, std::uint16_t size, bool e2e)
{
    ZelLogger& log = HiLog();
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, Transfer Size of "
                                     "%u-byte(s), E2E Flow Control %s",
                                     unsigned(tx), unsigned(rx), unsigned(size), EnabledWord(e2e))
                        .Text());
    const std::uint64_t txBefore = InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    const std::uint64_t rxBefore = InterruptCount(USB4_INTERRUPT_RX_RING, rx);
    LoopbackPath path(topology, type, tx, rx);
    path.setUp();
    log.Info("");
    log.Info("Configuring TX ring %u, RX ring %u:", unsigned(tx), unsigned(rx));
    log.Info("Raw Mode = %u, E2E Flow Control %s, TX E2E HopID = %u", 1u, EnabledWord(e2e), unsigned(tx));
    FlushOutput(true);
    ProgramRings(tx, rx, true, e2e, tx, true, true);
    const auto eof = static_cast<EUSB4ControlProtocol>(kRawEofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(kRawSofPdf);
    log.Info("Set RS = %u, IE = %u, EOFPDF = %xh, SOFPDF = %xh in all TX descriptors.", 1u, 1u, unsigned(kRawEofPdf),
             unsigned(kRawSofPdf));
    HALSetDescriptors(RingID{RingID::TRANSMIT, tx}, true, true, eof, sof);
    log.Info("Set RS = %u, IE = %u in all RX descriptors.", 1u, 1u);
    HALSetDescriptors(RingID{RingID::RECEIVE, rx}, true, true, eof, sof);
    analyzer.start();
    WaitForE2eCredits(analyzer, e2e, "Continuing Test...");

    const bool oneByte = size == 1;
    log.Info("Initiating a %u-byte loopback Transfer...", unsigned(size));
    FlushOutput(true);
    HALSendUSB4HostInterfaceTunneledPacket(tx, size, oneByte ? FIXED_BYTE : INCREMENTAL_DOUBLEWORD, true, nullptr,
                                           false, eof, sof);
    HostInterfaceWait(kRawInterruptSettle);
    const std::uint64_t txAfter = InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    log.Info("");
    CheckInterrupt(kTransmitDescriptorInterrupt, true, txBefore, txAfter, {REQ_12_3_2_2_5});

    log.Info("");
    log.Info("Verifying Transmit Descriptor Values...");
    FlushOutput(true);
    CheckStatusFields(LatestTransmitStatusWords(tx, 1).front(),
                      {
                          {&kEofPdf, kRawEofPdf, Mismatch::Is, {REQ_12_3_1_10}},
                          {&kSofPdf, kRawSofPdf, Mismatch::Is, {REQ_12_3_1_14}},
                          {&kRequestStatus, 1, Mismatch::Is, {REQ_12_3_1_17}},
                          {&kInterruptEnable, 1, Mismatch::Is, {REQ_12_3_1_19}},
                          {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_3_1_18, REQ_12_3_2_2_4, REQ_12_3_2_1_20}},
                      });

    log.Info("");
    FlushOutput(true);
    HostInterfaceWait(kRawInterruptSettle);
    CheckInterrupt(kRawReceiveInterrupt, true, rxBefore, InterruptCount(USB4_INTERRUPT_RX_RING, rx), {REQ_12_4_2_2_9});

    log.Info("");
    log.Info("Verifying Receive Descriptor Values...");
    CheckStatusFields(LatestReceiveStatusWords(rx, 1).front(),
                      {
                          {&kEofPdf, kRawEofPdf, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_5}},
                          {&kCrcError, 0, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_10}},
                          {&kBufferOverflow, 0, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_14}},
                          {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_12}},
                          {&kInterruptEnable, 1, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_17}},
                      });

    log.Info("Verifying that all data from the transfer is received back on the loopback Path and is in the correct "
             "order...");
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, rx, true);
    if (!received) {
        log.Write(TEST_STATUS_ERROR, "Ring %u: Data transmitted in the loopback tranfser was not received back.",
                  unsigned(rx));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4_2_2_2);
    } else if (compareSentAndReceiveData(rx, size, oneByte ? PATTERN_BYTES : PATTERN_DWORDS)) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received in the correct order on Ring %u.",
                  unsigned(rx));
    } else {
        log.Write(TEST_STATUS_ERROR, "Ring %u: Data sent was not received back on the loopback Path in the correct order.",
                  unsigned(rx));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4_2_2_2);
    }

    const CFormattedString trace("%s_TX_%u_RX_%u_%u_Bytes_E2E_Flow_Control_%s", "TD 12.003", unsigned(tx),
                                 unsigned(rx), unsigned(size), EnabledWord(e2e));
    VerifyTransferTrace(type, analyzer, trace.Text(), "TD.12.003.vse", "testPDF", kRawEofPdf, e2e);
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_003_RawModeTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunHostInterfaceTest("TD 12.003 Raw Mode Test", [&] {
        HostInterfaceAnalyzer analyzer(usage, "TD 12.003");
        const LoopbackTopology topology = PrepareLoopbackTest(type, &analyzer);
        ForEachRingPair(topology.maxRing, true, [&](std::uint16_t tx, std::uint16_t rx) {
            for (const std::uint16_t size : kRawSizes)
                for (const bool e2e : {true, false})
                    RunRawIteration(type, analyzer, topology, tx, rx, size, e2e);
        });
    });
}
