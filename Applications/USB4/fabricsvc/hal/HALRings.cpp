// The HAL's ring functions: received traffic, ring settings, descriptors,
// tunnelled packets and frames.
#include "fabricsvc/hal/HALRings.h"

#include "fabricsvc/common/SwitchScope.h"
#include "hal/internal/HalState.h"

namespace {

constexpr std::uint32_t kPendingMask = 0xFFFF;

// Acts on the transmit or the receive ring the record names; nothing for another kind.
template <typename Transmit, typename Receive>
void OnRing(RingID ring, Transmit transmit, Receive receive)
{
    if (ring.direction == RingID::TRANSMIT)
        transmit(hal::Port(), ring.number);
    else if (ring.direction == RingID::RECEIVE)
        receive(hal::Port(), ring.number);
}

// A tunnelled send: with allowFailure a ring that sends nothing gives 133, and
// a send that ends by an exception fails with 133 as its result.
template <typename Send>
TEST_STATUS Tunnelled(char const* failureText, bool allowFailure, EUSB4EventCode* result, Send send)
{
    try {
        USB4ControlPortAccess& port = hal::Port();
        const SwitchScope allow(port.m_allowTransmitFailure, allowFailure || port.m_allowTransmitFailure);
        const EUSB4EventCode sent = send(port);
        if (result != nullptr)
            *result = sent;
        return TEST_STATUS_PASS;
    } catch (std::exception const& failure) {
        ZelLogger& log = *CAppState::Log();
        log.Error("%s", failure.what());
        if (!allowFailure)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", failureText);
        log.Write(TEST_STATUS_ERROR, "%s", failureText);
        if (result != nullptr)
            *result = RESPONSE_TIMED_OUT;
        return TEST_STATUS_FAIL;
    }
}

} // namespace

TEST_STATUS HALClearRxRing(unsigned short ring)
{
    hal::Reported("HAL Error: Failed to clear data from RX ring", [&] { hal::Port().ClearReceivedPackets(ring); });
    return TEST_STATUS_PASS;
}

void HALClearAndAckRxRing()
{
    hal::Reported("HAL Error: Failed to clear and ack data from RX ring", [] { hal::Port().ClearAndAckReceivedPackets(); });
}

void HALGetRxRing(ReceivedTraffic& output, unsigned short ring, bool wait)
{
    hal::Reported("HAL Error: Failed to check for packets in RX ring", [&] { hal::Port().ReadRXRing(ring, output, wait); });
}

TEST_STATUS HALCheckIfTunneledPacketReceived(bool* received, unsigned short ring, bool wait)
{
    *received = hal::Reported("HAL Error: Failed to check received Host Interface tunneled packets.",
                              [&] { return hal::Port().IsPacketReceived(ring, wait); });
    return TEST_STATUS_PASS;
}

bool HALCheckIfSingleTunneledPacketReceived(unsigned short ring)
{
    return hal::Reported("HAL Error: Failed to check received Host Interface tunneled packets.",
                         [&] { return hal::Port().IsSinglePacketReceived(ring); });
}

TEST_STATUS HALReadLatestUsedTransmitDescriptors(std::vector<void*>* buffers, unsigned short ring,
                                                 unsigned short count)
{
    hal::Reported("HAL Error: Failed to read latest used transmit descriptor.",
                  [&] { hal::Port().ReadRingLatestUsedTransmitDescriptors(buffers, ring, count); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadNextTransmitDescriptors(std::vector<void*>* buffers, unsigned short ring, unsigned short count)
{
    hal::Reported("HAL Error: Failed to read next transmit descriptor.",
                  [&] { hal::Port().ReadRingNextTransmitDescriptors(buffers, ring, count); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadRing0LatestUsedReceiveDescriptor(void* buffer)
{
    hal::Reported("HAL Error: Failed to read latest used receive descriptor.",
                  [&] { hal::Port().ReadRing0LatestUsedReceiveDescriptor(buffer); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadNonRing0LatestUsedReceiveDescriptor(void* buffer, unsigned short ring)
{
    hal::Reported("HAL Error: Failed to read latest used receive descriptor.",
                  [&] { hal::Port().ReadRingNonZeroLatestUsedReceiveDescriptor(buffer, ring); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadLatestUsedReceiveDescriptors(std::vector<void*>* buffers, unsigned short ring, unsigned short count)
{
    hal::Reported("HAL Error: Failed to read latest used receive descriptor.",
                  [&] { hal::Port().ReadRingNonZeroLatestUsedReceiveDescriptors(buffers, ring, count); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadNextReceiveDescriptors(std::vector<void*>* buffers, unsigned short ring, unsigned short count)
{
    hal::Reported("HAL Error: Failed to read next receive descriptor.",
                  [&] { hal::Port().ReadRingNextReceiveDescriptors(buffers, ring, count); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALCheckRing0ReceiveEmpty(bool* empty)
{
    *empty = false;
    *empty = hal::Reported("HAL Error: Failed to check ring 0 receive empty.",
                           [] { return hal::Port().CheckRing0ReceiveRingEmpty(); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetRingControl(RingID ring, bool rawMode, bool e2eFlowControl, unsigned short txE2EHopID,
                              bool interruptEnable, EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    hal::Reported("HAL Error: Failed to set ring control register.", [&] {
        OnRing(
            ring,
            [&](USB4ControlPortAccess& port, unsigned short number) {
                port.SetTXRingControl(number, rawMode, e2eFlowControl, interruptEnable);
            },
            [&](USB4ControlPortAccess& port, unsigned short number) {
                port.SetRXRingControl(number, rawMode, e2eFlowControl, txE2EHopID, interruptEnable, eofPdf, sofPdf);
            });
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALEnableRing(RingID ring)
{
    hal::Reported("HAL Error: Failed to set ring control register.", [&] {
        OnRing(
            ring, [](USB4ControlPortAccess& port, unsigned short number) { port.EnableTxRing(number); },
            [](USB4ControlPortAccess& port, unsigned short number) { port.EnableRxRing(number); });
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALDisableRing(RingID ring)
{
    hal::Reported("HAL Error: Failed to set ring control register.", [&] {
        OnRing(
            ring, [](USB4ControlPortAccess& port, unsigned short number) { port.DisableTxRing(number); },
            [](USB4ControlPortAccess& port, unsigned short number) { port.DisableRxRing(number); });
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetDescriptors(RingID ring, bool interruptEnable, bool requestStatus, EUSB4ControlProtocol eofPdf,
                              EUSB4ControlProtocol sofPdf)
{
    hal::Reported("HAL Error: Failed to set descriptors.", [&] {
        OnRing(
            ring,
            [&](USB4ControlPortAccess& port, unsigned short number) {
                port.SetTXDescriptors(number, interruptEnable, requestStatus, eofPdf, sofPdf);
            },
            [&](USB4ControlPortAccess& port, unsigned short number) {
                port.SetRXDescriptors(number, interruptEnable, requestStatus, eofPdf, sofPdf);
            });
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetPendingReceiveDescriptors(RingID ring, unsigned int* pending)
{
    *pending = hal::Reported("HAL Error: Failed to get pending receive descriptors.", [&] {
        return hal::Port().PendingReceiveDescriptors(ring.number) & kPendingMask;
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSendUSB4HostInterfaceTunneledPacket(unsigned short ring, unsigned short length,
                                                   EDataPacketPattern pattern, bool interruptEnable,
                                                   EUSB4EventCode* result, bool allowFailure,
                                                   EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf)
{
    return Tunnelled("HAL Error: Failed to send Host Interface tunneled packets.", allowFailure, result,
                     [&](USB4ControlPortAccess& port) {
                         return port.SendUSB4HostInterfaceTunneledPacket(ring, length, pattern, interruptEnable,
                                                                         eofPdf, sofPdf);
                     });
}

TEST_STATUS HALSendUSB4HostInterfaceTunneledFrame(unsigned short ring, unsigned short frameSize,
                                                  EDataPacketPattern pattern, unsigned char pieces,
                                                  bool interruptEnable, EUSB4ControlProtocol eofPdf,
                                                  EUSB4ControlProtocol sofPdf, EUSB4EventCode* result,
                                                  bool allowFailure)
{
    return Tunnelled("HAL Error: Failed to send Host Interface tunneled frame.", allowFailure, result,
                     [&](USB4ControlPortAccess& port) {
                         return port.SendUSB4HostInterfaceTunneledFrame(ring, frameSize, pattern, pieces,
                                                                        interruptEnable, eofPdf, sofPdf);
                     });
}
