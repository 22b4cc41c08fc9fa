// Tunnelled data packets and frames with a fill pattern, on any transmit ring.
#include "fabricsvc/controlport/USB4ControlPortAccess.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "controlport/internal/ControlPortRules.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/DoThrow.h"

using namespace controlport;

namespace {

std::unique_ptr<ITrafficPair> DataPair(unsigned int length, EDataPacketPattern pattern, std::uint64_t fillValue,
                                       bool interruptEnable, EUSB4ControlProtocol eofPdf,
                                       EUSB4ControlProtocol sofPdf)
{
    DataPacketParameters data;
    data.m_pattern = pattern;
    data.m_length = length;
    data.m_value = fillValue;
    const TransmitDescriptorParameters descriptor = Descriptor(length, sofPdf, eofPdf, interruptEnable);
    std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(&descriptor, &data, false);
    if (dynamic_cast<TxTrafficPair*>(pair.get()) == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  Tried to transmit non-TX Traffic Pair.");
    return pair;
}

} // namespace

EUSB4EventCode USB4ControlPortAccess::SendUSB4HostInterfaceTunneledPacket(unsigned short ring, unsigned short length,
                                                                          EDataPacketPattern pattern,
                                                                          bool interruptEnable,
                                                                          EUSB4ControlProtocol eofPdf,
                                                                          EUSB4ControlProtocol sofPdf)
{
    CheckInitializedForPackets();
    std::lock_guard lock(m_mutex);
    std::unique_ptr<ITrafficPair> pair = DataPair(length, pattern, 1, interruptEnable, eofPdf, sofPdf);
    CheckInitialized();
    LogPacket("Transmitting %s", *pair);
    RingManager::PacketRecord record{*pair->GetBufferedTrafficPair(), {}};
    const int sent = TxRing(ring).TxPacket(record);
    if (sent == 1)
        return NO_ERROR;
    if (m_allowTransmitFailure)
        return RESPONSE_TIMED_OUT;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "Fail sending host interface packet.  %d packets sent, expected 1.  Error:  %s.\n", sent,
                                 RingManager::PacketErrorString(record.second.m_error));
}

EUSB4EventCode USB4ControlPortAccess::SendUSB4HostInterfaceTunneledFrame(unsigned short ring, unsigned short frameSize,
                                                                         EDataPacketPattern pattern,
                                                                         unsigned char pieces, bool interruptEnable,
                                                                         EUSB4ControlProtocol eofPdf,
                                                                         EUSB4ControlProtocol sofPdf)
{
    CheckInitializedForPackets();
    std::lock_guard lock(m_mutex);
    if (pieces == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Frame split pieces = %u.  Need at least 1 frame.",
                                     unsigned(pieces));
    const unsigned int base = frameSize / pieces;
    ReceivedTraffic frame = make_custom_unique<std::vector<ITrafficPair const*>>();
    ReceivedTrafficVectorCleaner cleaner(frame);
    for (unsigned int k = 0; k < pieces; ++k) {
        const bool first = k == 0;
        const bool last = k + 1 == pieces;
        const unsigned int size = last ? base + frameSize % pieces : base;
        const EUSB4ControlProtocol sof = first ? sofPdf : PDF_NONE;
        const EUSB4ControlProtocol eof = last ? eofPdf : PDF_NONE;
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Piece %u of %u:  size = %u SOFPDF = %u  EOFPDF = %u\n", k + 1,
                                unsigned(pieces), size, unsigned(sof), unsigned(eof));
        frame->push_back(DataPair(size, pattern, size * k / 4 + 1, interruptEnable, eof, sof).release());
    }
    return HostInterfaceTransmit(ring, frame);
}
