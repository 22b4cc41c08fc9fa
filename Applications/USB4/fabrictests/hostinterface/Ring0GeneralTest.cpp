// TD 12.001: ring 0 runs in raw mode; the host interface writes back the
// descriptors of a control request and its response as they were posted,
// raises interrupts exactly where Interrupt Enable asks, and posts the
// response in a single data buffer; no E2E packets travel for ring 0.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/DescriptorStatus.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr std::uint16_t kRing0 = 0;
constexpr std::uint32_t kTxRing0Control = 0x19800;
constexpr std::uint32_t kRxRing0Control = 0x29800;
constexpr std::uint32_t kRawModeBit = 1u << 30;
constexpr std::chrono::milliseconds kRingSettle{100};
constexpr std::chrono::milliseconds kInterruptSettle{10};

struct Ring0Request {
    const char* name;
    std::uint8_t eofPdf;
    std::uint8_t sofPdf;
};
constexpr Ring0Request kRequests[] = {{"Read", 1, 0xD}, {"Write", 2, 9}};

// The raw-mode bit of one ring 0 control register; returns the register.
std::uint32_t CheckRing0RawMode(const char* direction, std::uint32_t offset)
{
    ZelLogger& log = HiLog();
    log.Info("Reading Ring Control Register for %s Ring %u...", direction, unsigned(kRing0));
    FlushOutput(true);
    const std::uint32_t control = HALReadHostInterfaceRegister(offset);
    log.Info("Verifying that the Raw Mode bit in %s Ring %u is set to %ub...", direction, unsigned(kRing0), 1u);
    FlushOutput(true);
    if ((control & kRawModeBit) != 0) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that the Raw Mode bit in %s Ring %u was set to %ub.",
                  direction, unsigned(kRing0), 1u);
    } else {
        log.Write(TEST_STATUS_ERROR, "Raw Mode bit in %s Ring %u was not set to %ub (Was set to %ub).", direction,
                  unsigned(kRing0), 1u, 0u);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_1_1);
    }
    FlushOutput(true);
    return control;
}

constexpr InterruptLines kTransmitInterruptUnwanted{
    "Verifying that UUT does not send an interrupt after Data Buffer completion in the Transmit Descriptor...",
    "UUT issued an interrupt for the Transmit Descriptor. (Current Interrupt Counter = %d, Previous Interrupt Counter "
    "= %d)",
    "Verified that no interrupts were issued by the UUT for the Transmit Descriptor (Current Interrupt Counter = %d, "
    "Previous Interrupt Counter = %d)"};
constexpr InterruptLines kReceiveInterruptUnwanted{
    "Verifying that UUT does not issue an interrupt for the Receive Descriptor Ring...",
    "UUT issued an interrupt for the Receive Descriptor Ring (Current Interrupt Counter = %d, Previous Interrupt "
    "Counter = %d).",
    "Verified that no interrupts were issued by the UUT for the Receive Descriptor Ring (Current Interrupt Counter = "
    "%d, Previous Interrupt Counter = %d)."};

// The response in one buffer; returns the status word read for it.
std::uint32_t CheckSingleDataBuffer()
{
    ZelLogger& log = HiLog();
    log.Info("Verifying that Response is posted in a Single Data Buffer...");
    FlushOutput(true);
    const std::uint32_t status = Ring0LatestReceiveStatusWord();
    unsigned int pending = 0;
    HALGetPendingReceiveDescriptors(RingID{RingID::RECEIVE, kRing0}, &pending);
    const unsigned done = kDescriptorDone.of(status);
    CSafeString reason;
    if (pending != 1)
        reason = CFormattedString("Producer and Consumer Indexes do not indicate only one Packet is waiting to be "
                                  "consumed (Got %u Pending Packets)",
                                  pending)
                     .Text();
    else if (done == 0)
        reason = CFormattedString("Descriptor Done bit in the Receieve Descriptor does not indicate the Response is "
                                  "fully written (%s = %ub)",
                                  kDescriptorDone.name, done)
                     .Text();
    if (reason.empty()) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                  "Verified that Response was posted in a Single Data Buffer (Got %u Pending Packet, %s is %u)", pending,
                  kDescriptorDone.name, done);
    } else {
        log.Write(TEST_STATUS_ERROR, "Response was not posted in a Single Data Buffer: %s.", reason.get());
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_1_1);
    }
    FlushOutput(true);
    HALClearAndAckRxRing();
    return status;
}

void RunRing0Iteration(SETUP_TYPE type, HostInterfaceAnalyzer& analyzer, const CSafeString& rutRoute,
                       bool interruptEnable, const Ring0Request& request)
{
    ZelLogger& log = HiLog();
    const bool receiveInterrupts = !interruptEnable;
    IterationBanner(CFormattedString("Starting Iteration for a %s Request with Transmit Descriptor Interrupt %s, "
                                     "Receive Descriptor %s",
                                     request.name, EnabledWord(interruptEnable), EnabledWord(receiveInterrupts))
                        .Text());
    analyzer.start(false);
    CheckRing0RawMode("Transmit", kTxRing0Control);
    unsigned int working = CheckRing0RawMode("Receive", kRxRing0Control);

    HALDisableRing(RingID{RingID::RECEIVE, kRing0});
    HALDisableRing(RingID{RingID::TRANSMIT, kRing0});
    HostInterfaceWait(kRingSettle);
    const auto eofRing = static_cast<EUSB4ControlProtocol>(kDataEofPdf);
    const auto sofRing = static_cast<EUSB4ControlProtocol>(kDataSofPdf);
    HALSetRingControl(RingID{RingID::TRANSMIT, kRing0}, true, false, 0, interruptEnable, eofRing, sofRing);
    HALSetRingControl(RingID{RingID::RECEIVE, kRing0}, true, false, 0, receiveInterrupts, eofRing, sofRing);
    HostInterfaceWait(kRingSettle);

    const std::uint64_t txBefore = InterruptCount(USB4_INTERRUPT_TX_RING, kRing0);
    const std::uint64_t rxBefore = InterruptCount(USB4_INTERRUPT_RX_RING, kRing0);
    const auto eof = static_cast<EUSB4ControlProtocol>(request.eofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(request.sofPdf);
    const auto describe = [&](bool ie) {
        log.Info("Request Status = %u, Interrupt Enable = %u", 1u, unsigned(ie));
        log.Info("EOF PDF = 0x%x, SOF PDF = 0x%x", unsigned(request.eofPdf), unsigned(request.sofPdf));
    };
    log.Info("");
    log.Info("Setting Transmit Descriptors for Ring %u...", unsigned(kRing0));
    FlushOutput(true);
    HALSetDescriptors(RingID{RingID::TRANSMIT, kRing0}, interruptEnable, true, eof, sof);
    describe(interruptEnable);
    log.Info("Setting Receive Descriptors for Ring %u...", unsigned(kRing0));
    FlushOutput(true);
    HALSetDescriptors(RingID{RingID::RECEIVE, kRing0}, receiveInterrupts, true, eof, sof);
    describe(receiveInterrupts);
    log.Info("Reset ISR.\n");
    FlushOutput(true);
    HALResetISR();
    log.Info("");

    log.Info("Sending the UUT a %s Request...", request.name);
    FlushOutput(true);
    if (request.eofPdf == PDF_READ)
        working = 0;
    HALSendUSB4ConfigurationSpaceControlPacket(rutRoute.get(), 0, "DEVICE", 0, &working, interruptEnable, true, eof,
                                               sof);
    HostInterfaceWait(kInterruptSettle);
    const std::uint64_t txAfter = InterruptCount(USB4_INTERRUPT_TX_RING, kRing0);
    log.Info("");
    if (interruptEnable)
        CheckInterrupt(kTransmitDescriptorInterrupt, true, txBefore, txAfter, {REQ_12_3_2_2_5, REQ_12_3_1_18});
    else
        CheckInterrupt(kTransmitInterruptUnwanted, false, txBefore, txAfter, {REQ_12_5_2_2});

    log.Info("Verifying fields in the Transmit Descriptor from the transfer...");
    FlushOutput(true);
    const std::uint32_t tx = LatestTransmitStatusWords(kRing0, 1).front();
    CheckStatusFields(tx, {
                              {&kEofPdf, request.eofPdf, Mismatch::Changed, {REQ_12_3_1_10}},
                              {&kSofPdf, request.sofPdf, Mismatch::Changed, {REQ_12_3_1_14}},
                              {&kRequestStatus, 1, Mismatch::Is, {REQ_12_3_1_17}},
                              {&kInterruptEnable, interruptEnable, Mismatch::Is, {REQ_12_3_1_19}},
                              {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_3_1_18, REQ_12_3_2_2_4}},
                          });

    log.Info("");
    HostInterfaceWait(kInterruptSettle);
    const std::uint64_t rxAfter = InterruptCount(USB4_INTERRUPT_RX_RING, kRing0);
    if (receiveInterrupts)
        CheckInterrupt(kReceiveRingInterrupt, true, rxBefore, rxAfter, {REQ_12_4_2_2_9});
    else
        CheckInterrupt(kReceiveInterruptUnwanted, false, rxBefore, rxAfter, {REQ_12_5_2_2});

    const std::uint32_t first = CheckSingleDataBuffer();
    log.Info("Verifying fields in the Receive Descriptor from the transfer...");
    FlushOutput(true);
    if (kEofPdf.of(first) != request.eofPdf)
        HostInterfaceWait(kRingSettle);
    const std::uint32_t rx = Ring0LatestReceiveStatusWord();
    CheckStatusFields(rx, {
                              {&kEofPdf, request.eofPdf, Mismatch::ChangedFromTransmit, {REQ_12_4_2_2_8, REQ_12_4_1_5}},
                              {&kCrcError, 0, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_10}},
                              {&kBufferOverflow, 0, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_14}},
                              {&kDescriptorDone, 1, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_12}},
                              {&kInterruptEnable, receiveInterrupts, Mismatch::Is, {REQ_12_4_2_2_8, REQ_12_4_1_17}},
                          });

    if (!analyzer.recording())
        return;
    log.Info("");
    log.Info("Stopping analyzer and saving trace...");
    FlushOutput(true);
    const CFormattedString name("%s_%s_%s", "TD 12.001", interruptEnable ? "TX_IE_Enabled" : "RX_IE_Enabled",
                                request.eofPdf == PDF_READ ? "Read_Request" : "Write_Request");
    if (!analyzer.saveTrace(name.Text(), "Failed to get trace from analyzer. E2E Flow Control Packets were not verified."))
        return;
    log.Info("Verifying that no E2E Flow Control Packets were sent for Ring 0...");
    FlushOutput(true);
    if (analyzer.runScript(type, "TD.12.001.vse", nullptr))
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that no E2E Flow Control Packets were sent.");
    FlushOutput(true);
}

} // namespace

extern "C" bool TD_12_001_Ring0GeneralTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    return RunHostInterfaceTest("TD 12.001 Ring 0 General Test", [&] {
        HostInterfaceAnalyzer analyzer(usage, "TD 12.001");
        CSafeString rutRoute;
        CSafeString partnerRoute;
        EnumerateForTest(type, rutRoute, partnerRoute);
        ConfigureLoopbackLink(type, rutRoute, partnerRoute, analyzer.linkSpeed());
        HALSetInterrupts(kRing0, kRing0, true);
        for (const bool interruptEnable : {false, true})
            for (const Ring0Request& request : kRequests)
                RunRing0Iteration(type, analyzer, rutRoute, interruptEnable, request);
        HALSetInterrupts(kRing0, kRing0, false);
    });
}
