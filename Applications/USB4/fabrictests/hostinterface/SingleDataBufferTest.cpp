// TD 12.004: every received packet (raw mode) or frame (frame mode) lands in a
// data buffer of its own: each of ten 100-byte transfers is one receive
// descriptor of length 100, and all ten are written back.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/DescriptorStatus.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr unsigned kSingleBufferTransfers = 10;
constexpr std::uint16_t kSingleBufferBytes = 100;
constexpr std::chrono::milliseconds kSecondLook{100};

void SingleBufferFailed()
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4_2_2_1);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_3_2_1_2);
}

void RunSingleBufferIteration(SETUP_TYPE type, const LoopbackTopology& topology, std::uint16_t tx, std::uint16_t rx,
                              bool e2e, bool raw)
{
    ZelLogger& log = HiLog();
    const char* label = TransferLabel(raw);
    IterationBanner(CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u, E2E Flow Control %s, "
                                     "%s Mode",
                                     unsigned(tx), unsigned(rx), EnabledWord(e2e), ModeWord(raw))
                        .Text());
    LoopbackPath path(topology, type, tx, rx);
    path.setUp("Setting up loopback path...");
    log.Info("");
    log.Info("Configuring TX ring %u, RX ring %u", unsigned(tx), unsigned(rx));
    FlushOutput(true);
    ProgramRings(tx, rx, raw, e2e, tx, false, false);
    log.Info("Raw Mode = %u, E2E Flow Control = %u, E2E HopID = %u", unsigned(raw), unsigned(e2e), unsigned(tx));
    log.Info("");
    log.Info("Sending the UUT a series of %u loopback transfers that are each %u-bytes in length...",
             kSingleBufferTransfers, unsigned(kSingleBufferBytes));
    FlushOutput(true);
    unsigned written = 0;
    for (unsigned i = 1; i <= kSingleBufferTransfers; ++i) {
        log.Info("%s %u...", label, i);
        SendTransfer(tx, kSingleBufferBytes, raw, false);
        FlushOutput(true);
        std::uint32_t status = LatestReceiveStatusWords(rx, 1).front();
        if (kDataLength.of(status) != kSingleBufferBytes) {
            HostInterfaceWait(kSecondLook);
            status = LatestReceiveStatusWords(rx, 1).front();
        }
        const unsigned length = kDataLength.of(status);
        if (length == kSingleBufferBytes) {
            log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "%s %u: Data Length verified (%u).", label, i, length);
        } else {
            log.Write(TEST_STATUS_ERROR, "%s %u: Data Length in the Receive Descriptor is not %u (Got %u, Expected %u).",
                      label, i, unsigned(kSingleBufferBytes), length, unsigned(kSingleBufferBytes));
            SingleBufferFailed();
        }
        FlushOutput(true);
        written += kDescriptorDone.of(status);
    }
    log.Info("Verifying that a total of %u Receive Descriptors were written back to...", kSingleBufferTransfers);
    FlushOutput(true);
    if (written == kSingleBufferTransfers) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that %u Receive Descriptors were written to.", written);
    } else {
        log.Write(TEST_STATUS_ERROR, "%u Receive Descriptors were written to out of %u Transfers.", written,
                  kSingleBufferTransfers);
        SingleBufferFailed();
    }
    FlushOutput(true);
    path.tearDown();
}

} // namespace

extern "C" bool TD_12_004_SingleDataBufferTest(std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest("TD 12.004 Single Data Buffer Test", [&] {
        const LoopbackTopology topology = PrepareRingMaxTest(type);
        ForEachRingPair(topology.maxRing, false, [&](std::uint16_t tx, std::uint16_t rx) {
            for (const bool e2e : {true, false})
                for (const bool raw : {true, false})
                    RunSingleBufferIteration(type, topology, tx, rx, e2e, raw);
        });
    });
}
