// TD 12.002: a 4096-byte frame over one, two or four transmit descriptors
// comes back in one receive descriptor, with the frame's PDFs and status
// bits written back as posted, interrupts on both rings and the data in order.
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

constexpr std::uint16_t kFrameBytes = 4096;
constexpr unsigned char kDescriptorCounts[] = {1, 2, 4};
constexpr std::chrono::milliseconds kFrameInterruptSettle{10};

constexpr InterruptLines kTransmitRingInterrupt{
    "Verifying that UUT issues an interrupt for the Transmit Descriptor Ring...",
    "Verified that an interrupt was issued by the UUT for the Transmit Descriptor Ring (Current Interrupt Counter = "
    "%d, Previous Interrupt Counter = %d)",
    "Found no interrupts issued by UUT for the Transmit Descriptor Ring (Current Interrupt Counter = %d, Previous "
    "Interrupt Counter = %d)"};

// A transmit descriptor's place in the frame and the PDFs it carries there.
struct FramePosition {
    const char* label;
    std::uint8_t eofPdf;
    std::uint8_t sofPdf;
};
constexpr FramePosition kOnly{"TX descriptor", kDataEofPdf, kDataSofPdf};
constexpr FramePosition kFirst{"First TX descriptor", 0, kDataSofPdf};
constexpr FramePosition kMiddle{"Middle TX descriptors", 0, 0};
constexpr FramePosition kLast{"Last TX descriptor", kDataEofPdf, 0};

// The frame's descriptors from its first to its last.
std::vector<FramePosition> PositionsOf(unsigned count)
{
    if (count == 1)
        return {kOnly};
    std::vector<FramePosition> positions{kFirst};
    positions.insert(positions.end(), count - 2, kMiddle);
    positions.push_back(kLast);
    return positions;
}

void CheckTransmitDescriptor(std::uint32_t status, const FramePosition& position)
{
    CheckStatusFields(status, {
                                  {&kEofPdf, position.eofPdf, Mismatch::Changed, {REQ_12_3_1_10}},
                                  {&kSofPdf, position.sofPdf, Mismatch::Changed, {REQ_12_3_1_14}},
                                  {&kRequestStatus, 1, Mismatch::Is, {REQ_12_3_1_17}},
                                  {&kInterruptEnable, 1, Mismatch::Is, {REQ_12_3_1_19}},
                                  {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_3_1_18, REQ_12_3_2_1_20}},
                              });
}

std::vector<EUSB4_Assertions> OrderRequirements(unsigned count)
{
    std::vector<EUSB4_Assertions> rows;
    if (count > 1)
        rows.push_back(REQ_12_1_3_2);
    if (count > 2)
        rows.push_back(REQ_12_1_3_5);
    rows.push_back(count == 1 ? REQ_12_1_3_9 : REQ_12_1_3_8);
    rows.push_back(REQ_12_4_2_1_12);
    if (count > 1)
        rows.push_back(REQ_12_4_2_1_13);
    rows.push_back(REQ_12_4_2_1_14);
    return rows;
}

void RunFrameIteration(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const LoopbackTopology& topology,
                       std::uint16_t tx, std::uint16_t rx, unsigned count, bool e2e)
{
    ZelLogger& log = HiLog();
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, %u Transmit "
                                     "Descriptor(s), E2E Flow Control %s",
                                     unsigned(tx), unsigned(rx), count, EnabledWord(e2e))
                        .Text());
    const std::uint64_t txBefore = InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    const std::uint64_t rxBefore = InterruptCount(USB4_INTERRUPT_RX_RING, rx);
    LoopbackPath path(topology, type, tx, rx);
    path.setUp();
    log.Info("");
    log.Info("Configuring TX ring %u, RX ring %u:", unsigned(tx), unsigned(rx));
    log.Info("Raw Mode = %u, E2E Flow Control %s, TX E2E HopID = %u", 0u, EnabledWord(e2e), unsigned(tx));
    log.Info("Set IE = %u in all RX descriptors.", 1u);
    FlushOutput(true);
    ProgramRings(tx, rx, false, e2e, tx, true, true);
    log.Info("");
    const std::vector<FramePosition> positions = PositionsOf(count);
    for (std::size_t k = 0; k < positions.size(); ++k)
        if (k == 0 || positions[k].label != positions[k - 1].label)
            log.Info("%s: EOFPDF = 0x%x, SOFPDF = 0x%x, RS = %u, IE = %u", positions[k].label,
                     unsigned(positions[k].eofPdf), unsigned(positions[k].sofPdf), 1u, 1u);
    FlushOutput(true);
    const auto eof = static_cast<EUSB4ControlProtocol>(kDataEofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(kDataSofPdf);
    HALSetDescriptors(RingID{RingID::TRANSMIT, tx}, true, true, eof, sof);
    log.Info("RX descriptor: RS = %u, IE = %u", 1u, 1u);
    FlushOutput(true);
    HALSetDescriptors(RingID{RingID::RECEIVE, rx}, true, true, eof, sof);
    analyzer.start();
    WaitForE2eCredits(analyzer, e2e, "Continue Test...");

    log.Info("Initiating a %u-byte loopback Transfer that is split into %u frame(s)...", unsigned(kFrameBytes), count);
    FlushOutput(true);
    HALSendUSB4HostInterfaceTunneledFrame(tx, kFrameBytes, INCREMENTAL_DOUBLEWORD, static_cast<unsigned char>(count),
                                          true, eof, sof, nullptr, false);
    HostInterfaceWait(kFrameInterruptSettle);
    const std::uint64_t txAfter = InterruptCount(USB4_INTERRUPT_TX_RING, tx);
    log.Info("");
    CheckInterrupt(kTransmitRingInterrupt, true, txBefore, txAfter, {REQ_12_3_2_1_21});

    log.Info("");
    log.Info("Verifying Transmit Descriptor Values...");
    FlushOutput(true);
    // Most recent first: the frame's last descriptor leads.
    const std::vector<std::uint32_t> sent = LatestTransmitStatusWords(tx, static_cast<std::uint16_t>(count));
    for (std::size_t k = 0; k < positions.size(); ++k)
        CheckTransmitDescriptor(sent[count - 1 - k], positions[k]);

    log.Info("");
    HostInterfaceWait(kFrameInterruptSettle);
    CheckInterrupt(kReceiveRingInterrupt, true, rxBefore, InterruptCount(USB4_INTERRUPT_RX_RING, rx),
                   {REQ_12_4_2_1_17});

    log.Info("");
    log.Info("Verifying Receive Descriptor Values...");
    FlushOutput(true);
    const std::uint32_t received = LatestReceiveStatusWords(rx, static_cast<std::uint16_t>(count)).front();
    CheckStatusFields(received, {
                                    {&kEofPdf, kDataEofPdf, Mismatch::Is, {REQ_12_4_2_1_16, REQ_12_4_1_6}},
                                    {&kSofPdf, kDataSofPdf, Mismatch::Is, {REQ_12_4_2_1_16, REQ_12_4_1_9}},
                                    {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_4_2_1_16, REQ_12_4_1_12}},
                                    {&kBufferOverflow, 0, Mismatch::Is, {REQ_12_4_2_1_16, REQ_12_4_1_16}},
                                    {&kInterruptEnable, 1, Mismatch::Is, {REQ_12_4_1_17, REQ_12_4_2_1_16}},
                                });

    log.Info("");
    log.Info("Verifying that all data transmitted in the loopback transfer is received back...");
    FlushOutput(true);
    CheckDataReceived(rx, REQ_12_4_2_1_1);
    log.Info("Verifying that the data sent is in the correct order...");
    FlushOutput(true);
    if (compareSentAndReceiveData(rx, kFrameBytes, PATTERN_DWORDS)) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received in the correct order on Ring %u.",
                  unsigned(rx));
    } else {
        log.Write(TEST_STATUS_ERROR, "Ring %u: Data sent is not in the correct order.", unsigned(rx));
        for (const EUSB4_Assertions requirement : OrderRequirements(count))
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    }
    FlushOutput(true);

    const CFormattedString trace("%s_TX_%u_RX_%u_%u_Descriptors_E2E_Flow_Control_%s", "TD 12.002", unsigned(tx),
                                 unsigned(rx), count, EnabledWord(e2e));
    VerifyTransferTrace(type, analyzer, trace.Text(), "TD.12.002.vse", "length", kFrameBytes, e2e);
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_002_FrameModeTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunHostInterfaceTest("TD 12.002 Frame Mode Test", [&] {
        HostInterfaceAnalyzer analyzer(usage, "TD 12.002");
        const LoopbackTopology topology = PrepareLoopbackTest(type, &analyzer);
        ForEachRingPair(topology.maxRing, true, [&](std::uint16_t tx, std::uint16_t rx) {
            for (const unsigned char count : kDescriptorCounts)
                for (const bool e2e : {true, false})
                    RunFrameIteration(type, analyzer, topology, tx, rx, count, e2e);
        });
    });
}
