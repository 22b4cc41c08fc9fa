#include "benchsim/fabric/ControlPacketCodec.h"

#include <algorithm>
#include <cstdio>

#include "groundwork/ByteOrder.h"
#include "benchsim/EventLog.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Crc32c.h"
#include "internal/EventText.h"

namespace fabric {

namespace {

using fields::Get;
using fields::Make;

struct EventCodeText {
    EventCode code;
    const char* name;
};
constexpr EventCodeText kEventCodes[] = {
    {EventCode::ERR_CONN, "ERR_CONN"},   {EventCode::ERR_LINK, "ERR_LINK"},
    {EventCode::ERR_ADDR, "ERR_ADDR"},   {EventCode::ERR_ADP, "ERR_ADP"},
    {EventCode::HP_ACK, "HP_ACK"},       {EventCode::ERR_ENUM, "ERR_ENUM"},
    {EventCode::ERR_NUA, "ERR_NUA"},     {EventCode::ERR_LEN, "ERR_LEN"},
    {EventCode::ERR_HEC, "ERR_HEC"},     {EventCode::ERR_FC, "ERR_FC"},
    {EventCode::ERR_PLUG, "ERR_PLUG"},   {EventCode::ERR_LOCK, "ERR_LOCK"},
    {EventCode::DP_BW, "DP_BW"},         {EventCode::ROP_CMPLT, "ROP_CMPLT"},
    {EventCode::POP_CMPLT, "POP_CMPLT"}, {EventCode::PCIE_WAKE, "PCIE_WAKE"},
    {EventCode::DP_CON_CHANGE, "DP_CON_CHANGE"}, {EventCode::DPTX_DISCOVERY, "DPTX_DISCOVERY"},
    {EventCode::LINK_RECOVERY, "LINK_RECOVERY"}, {EventCode::ASYM_LINK, "ASYM_LINK"},
};

// Route string, the given dwords, then the CRC over all of it.
std::vector<std::uint8_t> Packet(const Route& route, bool cm, std::span<const std::uint32_t> dwords)
{
    std::vector<std::uint8_t> bytes(kRouteBytes + 4 * dwords.size() + kCrcBytes);
    route.toBytes(std::span<std::uint8_t, 8>(bytes.data(), 8), cm);
    for (std::size_t i = 0; i < dwords.size(); ++i)
        byteorder::PutBe(bytes.data() + kRouteBytes + 4 * i, dwords[i]);
    SealWithCrc(bytes);
    return bytes;
}

std::uint32_t Dword(std::span<const std::uint8_t> bytes, std::size_t index)
{
    return byteorder::GetBe<std::uint32_t>(bytes.data() + 4 * index);
}

std::string ControlPacketCodecHex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

const char* EventCodeName(EventCode code)
{
    for (const EventCodeText& known : kEventCodes)
        if (known.code == code)
            return known.name;
    return "reserved event code";
}

std::uint32_t ConfigHeader::dword() const
{
    return Make(CP_ADDRESS_MASK, address) | Make(CP_SIZE_MASK, size) | Make(CP_ADAPTER_MASK, adapter) |
           Make(CP_SPACE_MASK, static_cast<std::uint32_t>(space)) | Make(CP_SEQUENCE_MASK, sequence);
}

ConfigHeader ConfigHeader::From(std::uint32_t dword)
{
    ConfigHeader header;
    header.address = static_cast<std::uint16_t>(Get(dword, CP_ADDRESS_MASK));
    header.size = static_cast<std::uint8_t>(Get(dword, CP_SIZE_MASK));
    header.adapter = static_cast<std::uint8_t>(Get(dword, CP_ADAPTER_MASK));
    header.space = static_cast<Space>(Get(dword, CP_SPACE_MASK));
    header.sequence = static_cast<std::uint8_t>(Get(dword, CP_SEQUENCE_MASK));
    return header;
}

void SealWithCrc(std::span<std::uint8_t> packet)
{
    if (packet.size() < kCrcBytes)
        return;
    const std::size_t covered = packet.size() - kCrcBytes;
    byteorder::PutBe(packet.data() + covered, Crc32c(packet.first(covered)));
}

bool CrcMatches(std::span<const std::uint8_t> packet)
{
    if (packet.size() < kRouteBytes + kCrcBytes)
        return false;
    const std::size_t covered = packet.size() - kCrcBytes;
    return Crc32c(packet.first(covered)) == byteorder::GetBe<std::uint32_t>(packet.data() + covered);
}

bool TowardsConnectionManager(std::span<const std::uint8_t> packet)
{
    // The route string is big-endian: its top bit leads the first byte.
    constexpr auto kCmBitOfFirstByte = static_cast<std::uint8_t>(ROUTE_CM >> 56);
    return !packet.empty() && (packet[0] & kCmBitOfFirstByte) != 0;
}

HostFrame DecodeHostFrame(std::span<const std::uint8_t> frame, std::uint8_t pdf)
{
    HostFrame decoded;
    if (frame.size() < kRouteBytes + kCrcBytes || frame.size() % 4 != 0) {
        decoded.problem = "frame of " + std::to_string(frame.size()) +
                          " bytes is not a route string, whole dwords and a CRC";
        return decoded;
    }
    if (!CrcMatches(frame)) {
        const std::size_t covered = frame.size() - kCrcBytes;
        decoded.problem = "bad CRC " + ControlPacketCodecHex(byteorder::GetBe<std::uint32_t>(frame.data() + covered)) + " (expected " +
                          ControlPacketCodecHex(Crc32c(frame.first(covered))) + ")";
        return decoded;
    }
    decoded.route = Route::FromBytes(frame.first<8>());
    decoded.cm = TowardsConnectionManager(frame);
    const std::size_t dwords = (frame.size() - kRouteBytes - kCrcBytes) / 4; // after the route string
    const std::span<const std::uint8_t> body = frame.subspan(kRouteBytes);
    switch (pdf) {
    case static_cast<std::uint8_t>(Pdf::Read):
    case static_cast<std::uint8_t>(Pdf::Write): {
        const bool write = pdf == static_cast<std::uint8_t>(Pdf::Write);
        decoded.kind = write ? HostFrame::Kind::Write : HostFrame::Kind::Read;
        if (decoded.cm) {
            decoded.problem = "a response (CM bit set) sent by the host";
            return decoded;
        }
        if (dwords == 0) {
            decoded.problem = "request without a header dword";
            return decoded;
        }
        decoded.header = ConfigHeader::From(Dword(body, 0));
        const std::size_t size = decoded.header.size;
        const std::size_t carried = dwords - 1;
        decoded.lengthError = size == 0 || size > kMaxRequestDwords || (write ? carried != size : carried != 0);
        if (write)
            for (std::size_t i = 0; i < std::min(carried, std::size_t(kMaxRequestDwords)); ++i)
                decoded.data.push_back(Dword(body, 1 + i));
        return decoded;
    }
    case static_cast<std::uint8_t>(Pdf::Notification): {
        decoded.kind = HostFrame::Kind::Notification;
        if (dwords != 1) {
            decoded.problem = "notification of " + std::to_string(frame.size()) + " bytes";
            return decoded;
        }
        const std::uint32_t word = Dword(body, 0);
        decoded.notification.eventCode = static_cast<std::uint8_t>(Get(word, NOTIFICATION_EVENT_CODE_MASK));
        decoded.notification.eventInfo = static_cast<std::uint8_t>(Get(word, NOTIFICATION_EVENT_INFO_MASK));
        decoded.notification.sq = (word & NOTIFICATION_SQ) != 0;
        decoded.notification.plug = static_cast<std::uint8_t>(Get(word, NOTIFICATION_PLUG_MASK));
        return decoded;
    }
    case static_cast<std::uint8_t>(Pdf::NotificationAck):
        decoded.kind = HostFrame::Kind::NotificationAck;
        return decoded;
    case static_cast<std::uint8_t>(Pdf::EnhancedNotificationAck):
        decoded.kind = HostFrame::Kind::EnhancedNotificationAck;
        if (dwords != 1) {
            decoded.problem = "enhanced notification acknowledgement of " + std::to_string(frame.size()) + " bytes";
            return decoded;
        }
        decoded.notification.sq = (Dword(body, 0) & ENHANCED_ACK_SQ) != 0;
        return decoded;
    case static_cast<std::uint8_t>(Pdf::InterDomainRequest):
    case static_cast<std::uint8_t>(Pdf::InterDomainResponse):
        decoded.kind = HostFrame::Kind::InterDomain;
        return decoded;
    default:
        decoded.problem = "unknown PDF " + std::to_string(pdf);
        return decoded;
    }
}

std::vector<std::uint8_t> EncodeReadResponse(const Route& route, const ConfigHeader& header,
                                             std::span<const std::uint32_t> data)
{
    std::vector<std::uint32_t> dwords{header.dword()};
    dwords.insert(dwords.end(), data.begin(), data.end());
    return Packet(route, true, dwords);
}

std::vector<std::uint8_t> EncodeWriteResponse(const Route& route, const ConfigHeader& header)
{
    const std::uint32_t dword = header.dword();
    return Packet(route, true, std::span(&dword, 1));
}

std::vector<std::uint8_t> EncodeNotification(const Route& route, bool cm, const NotificationFields& fields)
{
    const std::uint32_t dword = Make(NOTIFICATION_EVENT_CODE_MASK, fields.eventCode) |
                                Make(NOTIFICATION_EVENT_INFO_MASK, fields.eventInfo) |
                                (fields.sq ? NOTIFICATION_SQ : 0) | Make(NOTIFICATION_PLUG_MASK, fields.plug);
    return Packet(route, cm, std::span(&dword, 1));
}

std::vector<std::uint8_t> EncodeHotPlugEvent(const Route& route, std::uint8_t adapter, bool unplug)
{
    const std::uint32_t dword = Make(HOT_PLUG_ADAPTER_MASK, adapter) | (unplug ? HOT_PLUG_UPG : 0);
    return Packet(route, true, std::span(&dword, 1));
}

std::vector<std::uint8_t> EncodeReadRequest(const Route& route, const ConfigHeader& header)
{
    const std::uint32_t dword = header.dword();
    return Packet(route, false, std::span(&dword, 1));
}

std::vector<std::uint8_t> EncodeWriteRequest(const Route& route, ConfigHeader header,
                                             std::span<const std::uint32_t> data)
{
    std::vector<std::uint32_t> dwords{header.dword()};
    dwords.insert(dwords.end(), data.begin(), data.end());
    return Packet(route, false, dwords);
}

std::vector<std::uint8_t> EncodeNotificationAck(const Route& route)
{
    return Packet(route, false, {});
}

std::vector<std::uint8_t> EncodeEnhancedNotificationAck(const Route& route, bool sq)
{
    const std::uint32_t dword = sq ? ENHANCED_ACK_SQ : 0;
    return Packet(route, false, std::span(&dword, 1));
}

namespace {

// Writes the packet's line after what `text` holds.
EventText& Describe(EventText& text, std::span<const std::uint8_t> packet, std::uint8_t pdf)
{
    if (packet.size() < kRouteBytes + kCrcBytes)
        return text << "runt frame of " << packet.size() << " bytes, PDF " << pdf;
    const Route route = Route::FromBytes(packet.first<8>());
    const bool cm = TowardsConnectionManager(packet);
    const auto where = [&](EventText& out) -> EventText& {
        return out << " [" << route.textInPlace().view() << (cm ? ", CM" : "") << "]";
    };
    const bool hasDword = packet.size() >= kRouteBytes + 4 + kCrcBytes;
    const std::uint32_t word = hasDword ? Dword(packet, 2) : 0;
    static const char* const kSpaces[] = {"path", "adapter", "router", "counters"};
    switch (pdf) {
    case static_cast<std::uint8_t>(Pdf::Read):
    case static_cast<std::uint8_t>(Pdf::Write): {
        if (!hasDword)
            break;
        const ConfigHeader h = ConfigHeader::From(word);
        const char* kind = pdf == static_cast<std::uint8_t>(Pdf::Read) ? (cm ? "read response" : "read request")
                                                                         : (cm ? "write response" : "write request");
        return (where(text << kind) << " " << kSpaces[static_cast<unsigned>(h.space)] << " space, adapter " << h.adapter
                                    << ", address " << h.address << ", " << h.size << " dwords, sequence " << h.sequence);
    }
    case static_cast<std::uint8_t>(Pdf::Notification):
        if (!hasDword)
            break;
        return (where(text << "notification") << " "
                                              << EventCodeName(static_cast<EventCode>(Get(word, NOTIFICATION_EVENT_CODE_MASK)))
                                              << ", info " << Get(word, NOTIFICATION_EVENT_INFO_MASK) << ", plug "
                                              << Get(word, NOTIFICATION_PLUG_MASK) << ((word & NOTIFICATION_SQ) ? ", Sq" : ""));
    case static_cast<std::uint8_t>(Pdf::NotificationAck):
        return where(text << "notification acknowledgement");
    case static_cast<std::uint8_t>(Pdf::EnhancedNotificationAck):
        return where(text << "enhanced notification acknowledgement");
    case static_cast<std::uint8_t>(Pdf::HotPlugEvent):
        if (!hasDword)
            break;
        return (where(text << ((word & HOT_PLUG_UPG) ? "hot unplug event" : "hot plug event")) << " adapter "
                                                                                             << Get(word, HOT_PLUG_ADAPTER_MASK));
    case static_cast<std::uint8_t>(Pdf::InterDomainRequest):
    case static_cast<std::uint8_t>(Pdf::InterDomainResponse):
        return where(text << "inter-domain packet");
    default:
        break;
    }
    return where(text << "packet with PDF " << pdf) << ", " << packet.size() << " bytes";
}

} // namespace

std::string DescribePacket(std::span<const std::uint8_t> packet, std::uint8_t pdf)
{
    EventText text;
    return Describe(text, packet, pdf).take();
}

std::string CrossingText(const Route& link, std::span<const std::uint8_t> packet, std::uint8_t pdf,
                         std::string_view note)
{
    EventText text(144);
    return (Describe(text << "on the link of " << link.textInPlace().view() << ": ", packet, pdf) << note).take();
}

std::optional<ControlKind> ControlKindOf(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Control)
        return std::nullopt;
    const bool cm = TowardsConnectionManager(event.bytes);
    switch (static_cast<Pdf>(event.value & 0xFF)) {
    case Pdf::Read:
        return cm ? ControlKind::ReadResponse : ControlKind::ReadRequest;
    case Pdf::Write:
        return cm ? ControlKind::WriteResponse : ControlKind::WriteRequest;
    case Pdf::Notification:
        return ControlKind::Notification;
    case Pdf::HotPlugEvent:
        return ControlKind::HotPlugEvent;
    default:
        return ControlKind::Other;
    }
}

} // namespace fabric
