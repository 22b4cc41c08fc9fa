// Sending packets and frames on the rings, taking received traffic, and the
// wait for a router's response with the classification of every packet met.
#include "fabricsvc/controlport/USB4ControlPortAccess.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "controlport/internal/ControlPortRules.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/DoThrow.h"
#include "hostchecks/common/Delays.h"

using namespace controlport;

namespace {

constexpr unsigned int kPollMicroseconds = 100;
constexpr std::uint64_t kClearLimitMs = 2000;

char const* PluralS(unsigned int count) { return count == 1 ? "" : "s"; }

} // namespace

void USB4ControlPortAccess::LogPacket(char const* format, ITrafficPair const& pair)
{
    if (!CAppState::IsLogVerbosityLevel(Verbose))
        return;
    IUSB4Packet const* packet = pair.GetPacket();
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, format, packet != nullptr ? packet->ToString() : CSafeString());
}

void USB4ControlPortAccess::ControlPortTransmit(ITrafficPair* pair)
{
    CheckInitialized();
    auto* transmit = dynamic_cast<TxTrafficPair*>(pair);
    if (transmit == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  Tried to transmit non-TX Traffic Pair.");
    RingManager::PacketRecord record{*transmit->GetBufferedTrafficPair(), {}};
    LogPacket("Transmitting %s", *transmit);
    const int sent = TxRing(0).TxPacket(record);
    if (sent == 1)
        return;
    if (!m_allowTransmitFailure)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Fail sending TX packet.  %d packets sent, expected 1.  Error:  %s",
                                     sent, RingManager::PacketErrorString(record.second.m_error));
    if (CAppState::IndexVerbose())
        CAppState::Log()->Write(TEST_STATUS_PASS, "Warning:  TX packet failed to send.  ");
}

void USB4ControlPortAccess::TransmitControlPacket(TransmitDescriptorParameters const& descriptor,
                                                  ControlPacketParameters const& packet)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(&descriptor, &packet, false);
    if (!pair)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Failed to generate Transmit Descriptor and Packet for Control Packet");
    ControlPortTransmit(pair.get());
}

EUSB4EventCode USB4ControlPortAccess::HostInterfaceTransmit(unsigned short ring, ReceivedTraffic& pieces)
{
    CheckInitialized();
    std::vector<RingManager::PacketRecord> records;
    if (pieces)
        for (ITrafficPair const* pair : *pieces) {
            auto const* transmit = dynamic_cast<TxTrafficPair const*>(pair);
            if (transmit == nullptr)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                             "Internal error:  Tried to transmit non-TX Traffic Pair.");
            records.push_back({*transmit->GetBufferedTrafficPair(), {}});
        }
    const std::uint32_t sent = TxRing(ring).TxFrame(records);
    if (sent == records.size())
        return NO_ERROR;
    if (m_allowTransmitFailure)
        return RESPONSE_TIMED_OUT;
    for (std::size_t k = 0; k < records.size(); ++k)
        if (records[k].second.m_error != PACKET_ERROR_NONE)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Fail sending host frame pieces ring %u.  frame number %u error: %s",
                                         unsigned(ring), unsigned(k),
                                         RingManager::PacketErrorString(records[k].second.m_error));
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Fail sending host frame pieces ring %u.  %u frames sent, expected %u. ",
                                 unsigned(ring), sent, unsigned(records.size()));
}

USB4ControlPortAccess::Pairs USB4ControlPortAccess::TakeReceived(unsigned short ring)
{
    Pairs taken;
    if (ring == 0)
        while (!m_ring0Held.empty()) {
            taken.push_back(std::move(m_ring0Held.front()));
            m_ring0Held.pop_front();
        }
    ReceivedTraffic received = RxRing(ring).GetReceivedData(false);
    for (ITrafficPair const* pair : *received)
        taken.emplace_back(pair);
    received->clear();
    return taken;
}

ReceivedTraffic USB4ControlPortAccess::ToReceivedTraffic(Pairs pairs)
{
    auto traffic = make_custom_unique<std::vector<ITrafficPair const*>>();
    traffic->reserve(pairs.size());
    for (auto& pair : pairs)
        traffic->push_back(pair.release());
    return traffic;
}

void USB4ControlPortAccess::ReadRXRing(unsigned short ring, ReceivedTraffic& output, bool wait)
{
    std::lock_guard lock(m_mutex);
    CheckInitialized();
    const std::uint64_t deadline = RingManager::DeadlineMs(RingManager::RING_TIMEOUT_SETTING);
    for (;;) {
        const std::uint64_t t = RingManager::NowMs();
        output = ToReceivedTraffic(TakeReceived(ring));
        for (ITrafficPair const* pair : *output)
            LogPacket("Received %s", *pair);
        if (!wait || !output->empty() || deadline < t)
            return;
        delayus(kPollMicroseconds);
    }
}

bool USB4ControlPortAccess::IsPacketReceived(unsigned short ring, bool flag)
{
    CheckInitializedForPackets();
    std::lock_guard lock(m_mutex);
    bool any = false;
    if (ring == 0 && !m_ring0Held.empty()) {
        any = true;
        if (!flag) {
            for (auto const& pair : m_ring0Held)
                LogPacket("Received %s", *pair);
            m_ring0Held.clear();
        }
    }
    ReceivedTraffic received = RxRing(ring).GetReceivedData(flag);
    ReceivedTrafficVectorCleaner cleaner(received);
    for (ITrafficPair const* pair : *received)
        LogPacket("Received %s", *pair);
    return any || !received->empty();
}

bool USB4ControlPortAccess::IsSinglePacketReceived(unsigned short ring)
{
    CheckInitializedForPackets();
    std::lock_guard lock(m_mutex);
    if (ring == 0 && !m_ring0Held.empty()) {
        LogPacket("Received %s", *m_ring0Held.front());
        m_ring0Held.pop_front();
        return true;
    }
    RingManager::PacketRecord record;
    if (RxRing(ring).RxPacket(record) != 1)
        return false;
    if (CAppState::IsLogVerbosityLevel(Verbose)) {
        try {
            std::unique_ptr<ITrafficPair> pair = TrafficGenerator::Generate(RingID{RingID::RECEIVE, ring}, record.first);
            if (pair)
                LogPacket("Received %s", *pair);
        } catch (ZelRunTimeException const& refused) {
            CAppState::Log()->Write(TEST_STATUS_WARNING, "Warning:  RX Ring %u dropped a received frame: %s",
                                    unsigned(ring), refused.what());
        }
    }
    return true;
}

void USB4ControlPortAccess::ClearReceivedPackets(unsigned short ring)
{
    std::lock_guard lock(m_mutex);
    CheckInitialized();
    const std::uint64_t deadline = RingManager::DeadlineMs(kClearLimitMs);
    for (;;) {
        const std::uint64_t t = RingManager::NowMs();
        Pairs packets = TakeReceived(ring);
        if (packets.empty())
            return;
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Clearing %d received packets\n", int(packets.size()));
        for (auto const& pair : packets)
            LogPacket("Received %s", *pair);
        if (deadline < t) {
            CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Continuing without fully clearing RX Ring");
            return;
        }
    }
}

EUSB4EventCode USB4ControlPortAccess::GetControlPortReceivedPacketError(ITrafficPair const* pair)
{
    CheckInitialized();
    IUSB4Packet* packet = pair != nullptr ? pair->GetPacket() : nullptr;
    const EUSB4ControlProtocol eofPdf =
        pair != nullptr && pair->GetDescriptor() != nullptr ? pair->GetDescriptor()->EOFPDF() : PDF_NONE;
    switch (packet != nullptr ? packet->Type() : USB4_DATA_PACKET) {
    case USB4_READ_RESPONSE:
    case USB4_WRITE_RESPONSE: return NO_ERROR;
    case USB4_HOT_PLUG_EVENT: {
        auto const* plug = dynamic_cast<ConfigPacketPlugEvent const*>(packet);
        if (plug == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No config packet plug event received");
        return plug->Unplug() ? HOT_UNPLUG_EVENT_RECEIVED : HOT_PLUG_EVENT_RECEIVED;
    }
    case USB4_NOTIFICATION: {
        auto const* notification = dynamic_cast<ConfigPacketNotification const*>(packet);
        if (notification == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Unable to process Notification Packet in Response to Request");
        const EUSB4EventCode code = notification->EventCode();
        if (!OneOf(kNotificationCodes, code))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Received Notification Packet with Reserved Event Code (0x%x)", unsigned(code));
        return code;
    }
    case USB4_INTER_DOMAIN:
        if (dynamic_cast<ConfigPacketInterDomain const*>(packet) == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Unable to process Inter-Domain Packet in Response to Requset.");
        if (eofPdf == PDF_INTER_DOMAIN_REQUEST)
            return INTER_DOMAIN_REQUEST_RECEIVED;
        if (eofPdf == PDF_INTER_DOMAIN_RESPONSE)
            return INTER_DOMAIN_RESPONSE_RECEIVED;
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Received Inter-Domain Packet with Bad PDF: 0x%X",
                                     unsigned(eofPdf));
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Received Unknown Packet with EOF PDF 0x%X", unsigned(eofPdf));
    }
}

bool USB4ControlPortAccess::AcceptResponse(ITrafficPair const& pair, EUSB4TrafficObjectType expected,
                                           ResponsePacketInfo& info) const
{
    IUSB4Packet* packet = pair.GetPacket();
    if (packet->Type() != expected)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s packet received, expected %s packet",
                                     CUSB4Helper::ControlPacketStr(packet->Type()),
                                     CUSB4Helper::ControlPacketStr(expected));
    auto const& response = dynamic_cast<ReadWritePacket const&>(*packet);
    if (info.request) {
        RequestIdentity const& request = *info.request;
        // Route levels are compared without the CM bit.
        if (response.SequenceNumber() != request.sequenceNumber || !(response.GetRouteString() == request.route) ||
            response.Address() != request.address) {
            CAppState::Log()->Info("Dropped a late %s (route %s, address 0x%x, sequence number %u) while waiting for "
                                   "the answer to route %s, address 0x%x, sequence number %u",
                                   CUSB4Helper::ControlPacketStr(packet->Type()),
                                   response.GetRouteString().ToHALFormatString(), unsigned(response.Address()),
                                   unsigned(response.SequenceNumber()), request.route.ToHALFormatString(),
                                   unsigned(request.address), unsigned(request.sequenceNumber));
            return false;
        }
    }
    const unsigned int size = response.Size();
    const bool read = expected == USB4_READ_RESPONSE;
    if (info.sizeOut != nullptr) {
        *info.sizeOut = static_cast<unsigned char>(size);
    } else {
        if (info.expectedSize == 0)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Internal Error: Unable to Verify Read Response's Read Size since expected "
                                         "size is 0.");
        if (size != info.expectedSize) {
            if (read)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Read Response contains %u DWs (Expected %u DW%s)", size,
                                             unsigned(info.expectedSize), PluralS(info.expectedSize));
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Write Response indicates successful write of %u DWs (Expected %u DW%s)", size,
                                         unsigned(info.expectedSize), PluralS(info.expectedSize));
        }
    }
    if (!read)
        return true;
    if (info.data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Unable to return Read Data from Read Response.");
    for (unsigned int i = 0; i < info.expectedSize; ++i) {
        if (i >= size)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Attempted to get Read Data DW %u (0-based) when only %u DWs are in the Read "
                                         "Response",
                                         i, size);
        info.data[i] = response.DataDword(i);
    }
    info.adapterNumber = response.AdapterNumber();
    return true;
}

EUSB4EventCode USB4ControlPortAccess::ReceiveRouterResponse(EUSB4TrafficObjectType expected, ResponsePacketInfo& info,
                                                            bool classifyOnly)
{
    std::lock_guard lock(m_mutex);
    // One deadline for the whole wait, however many other packets arrive.
    const std::uint64_t deadline = RingManager::DeadlineMs(RingManager::RING_TIMEOUT_SETTING);
    for (;;) {
        CheckInitialized();
        RingManager::PacketRecord record;
        if (RxRing(0).RxPacket(record, deadline) != 1) {
            if (m_allowResponseTimeout)
                return RESPONSE_TIMED_OUT;
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "0 packets received (%s)",
                                         RingManager::PacketErrorString(record.second.m_error));
        }
        std::unique_ptr<ITrafficPair> pair;
        try {
            pair = TrafficGenerator::Generate(RingID{RingID::RECEIVE, 0}, record.first);
        } catch (ZelRunTimeException const& refused) {
            CAppState::Log()->Write(TEST_STATUS_WARNING, "Warning:  RX Ring 0 dropped a received frame: %s",
                                    refused.what());
            continue;
        }
        LogPacket("Received %s", *pair);
        const EUSB4EventCode code = classifyOnly ? GetControlPortReceivedPacketError(pair.get())
                                                 : ControlPortReceivedPacketProcess(pair.get(), ACKNOWLEDGE_EVENT_PROCESS);
        if (code == NO_ERROR) {
            if (AcceptResponse(*pair, expected, info))
                return NO_ERROR;
            continue;
        }
        if (info.eventCodeOut != nullptr)
            *info.eventCodeOut = code;
        if (OneOf(kAnswersRequest, code))
            return code;
    }
}
