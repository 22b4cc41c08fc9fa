// TD 12.009: frames of 53, 50, 51 and 52 bytes (1, 2, 3 and 0 bytes past a
// whole dword) come back whole: their padding is added after the CRC and the
// cutting into packets and never reaches the receive buffer.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"

namespace {

using namespace hostinterface;

constexpr std::uint8_t kPaddingSizes[] = {53, 50, 51, 52};
constexpr unsigned kArrivalLooks = 5;
constexpr std::chrono::milliseconds kArrivalPoll{100};
constexpr std::chrono::milliseconds kPaddingRingSettle{100};

bool WaitForArrival(std::uint16_t rx)
{
    for (unsigned look = 0; look < kArrivalLooks; ++look) {
        bool received = false;
        HALCheckIfTunneledPacketReceived(&received, rx, true);
        if (received)
            return true;
        HostInterfaceWait(kArrivalPoll);
    }
    return false;
}

void SendPaddedFrame(std::uint16_t tx, std::uint16_t rx, std::uint8_t size)
{
    ZelLogger& log = HiLog();
    log.Info("");
    log.Info("Sending a Frame of size %u-bytes...", unsigned(size));
    FlushOutput(true);
    SendTransfer(tx, size, false, false);
    log.Info("Waiting for transfer to complete...");
    FlushOutput(true);
    const bool received = WaitForArrival(rx);
    log.Info("");
    log.Info("Verifying that all data transmitted in the loopback transfer is received back...");
    FlushOutput(true);
    if (received) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received back on Ring %u.", unsigned(rx));
    } else {
        log.Write(TEST_STATUS_ERROR, "Ring %u: Data transmitted in the loopback tranfser was not received back.",
                  unsigned(rx));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_3_2_1_18);
    }
    log.Info("Verifying that the data sent is in the correct order...");
    FlushOutput(true);
    // The whole frame: its length and the bytes past its last whole dword too, where a lost or
    // damaged tail shows.
    if (compareSentAndReceiveWholeData(rx, size)) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that data was received in the correct order on Ring %u.",
                  unsigned(rx));
    } else {
        log.Write(TEST_STATUS_ERROR, "Ring %u: Data sent is not in the correct order.", unsigned(rx));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_3_2_1_18);
    }
    FlushOutput(true);
}

} // namespace

extern "C" bool TD_12_009_PaddingTest(std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest("TD 12.009 Padding Test", [&] {
        const LoopbackTopology topology = PrepareLoopbackTest(type, nullptr);
        ForEachRingPair(topology.maxRing, false, [&](std::uint16_t tx, std::uint16_t rx) {
            ZelLogger& log = HiLog();
            // Flushed together with the path lines.
            IterationBanner(
                CFormattedString("Starting Iteration with Transmit Ring %u, Receive Ring %u", unsigned(tx), unsigned(rx))
                    .Text(),
                false);
            LoopbackPath path(topology, type, tx, rx);
            path.setUp();
            log.Info("");
            log.Info("Configuring TX ring %u, RX ring %u:", unsigned(tx), unsigned(rx));
            log.Info("Raw Mode = %u, E2E Flow Control %s, TX E2E HopID = %u", 0u, EnabledWord(false), unsigned(tx));
            FlushOutput(true);
            ProgramRings(tx, rx, false, false, tx, false, false);
            HostInterfaceWait(kPaddingRingSettle);
            for (const std::uint8_t size : kPaddingSizes)
                SendPaddedFrame(tx, rx, size);
            path.tearDown();
        });
    });
}
