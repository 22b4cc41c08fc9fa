// The text of each control packet, as the control port logs it: every header
// field, the data dwords and the CRC, decoded from the image.

#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PacketLayout.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "texts/internal/TextTable.h"

#include <array>
#include <vector>

namespace {

constexpr std::array<char const*, 4> kSpaceNames{"Path", "Adapter", "Router", "Counters"};
constexpr std::array<char const*, 4> kPlugTexts{"Not Hot Plug Acknowledgement", "Reserved", "Hot Plug Event",
                                                "Hot Unplug Event"};

// The event text of a notification by its code; "%u" or "%X" is the event info.
constexpr std::array<ValueText, 14> kEventInfoFormats{{
    {ERR_CONN, "Adapter Number: %u"},
    {ERR_LINK, "Adapter Number: %u"},
    {ERR_ADDR, "Adapter Number: %u"},
    {HP_ACK, "Adapter Number: %u"},
    {ERR_LEN, "Adapter Number: %u"},
    {ERR_HEC, "Adapter Number: %u"},
    {ERR_FC, "Adapter Number: %u"},
    {ERR_PLUG, "Adapter Number: %u"},
    {ERR_LOCK, "Adapter Number: %u"},
    {POP_CMPLT, "Adapter Number: %u"},
    {LINK_RECOVERY, "Adapter Number: %u"},
    {ASYM_LINK, "Adapter Number: %u"},
    {DP_BW, "DP IN Adapter Number: %u"},
    {DPTX_DISCOVERY, "DP IN Adapter Number: %u"},
}};

constexpr std::array<ValueText, 4> kRouterOperationTexts{{
    {0, "Router Operation Completed"},
    {1, "Router Ready Set"},
    {2, "Configuration Ready Set"},
    {3, "Sleep Ready Set"},
}};

CSafeString Text(CFormattedString const& formatted) { return CSafeString(formatted.Text()); }

CSafeString RouteText(ControlPacket const& packet) { return packet.GetRouteString().ToHALFormatString(); }

char const* Plural(unsigned int size) { return size == 1 ? "" : "s"; }

CSafeString DataList(char const* pieceFormat, std::vector<unsigned int> const& data)
{
    CSafeString list;
    for (unsigned int k = 0; k < data.size(); ++k)
        list += Text(CFormattedString(pieceFormat, k + 1, data[k]));
    return list;
}

CSafeString EventText(EUSB4EventCode code, unsigned int info)
{
    if (code == ROP_CMPLT) {
        if (char const* text = FindText(kRouterOperationTexts, info))
            return Text(CFormattedString(text));
        return Text(CFormattedString("Reserved: 0x%X", info));
    }
    if (code == DP_CON_CHANGE)
        return Text(CFormattedString("Connector Number: %u  IRQ_HPD: %u  Plug/Unplug: %u", info & 0x0Fu,
                                     (info >> 4) & 1u, (info >> 5) & 1u));
    if (char const* format = FindText(kEventInfoFormats, code))
        return Text(CFormattedString(format, info));
    return Text(CFormattedString("Event Info: 0x%X", info));
}

// Read request and write response: the header without data.
CSafeString HeaderText(char const* format, ReadWritePacket const& packet)
{
    return Text(CFormattedString(format, RouteText(packet), unsigned(packet.Address()), unsigned(packet.Address()),
                                 unsigned(packet.Size()), Plural(packet.Size()), unsigned(packet.AdapterNumber()),
                                 kSpaceNames[packet.ConfigSpace() & 3u], unsigned(packet.SequenceNumber()),
                                 packet.CRC()));
}

// Read response and write request: the header and the data dwords.
CSafeString HeaderAndDataText(char const* format, char const* pieceFormat, ReadWritePacket const& packet)
{
    return Text(CFormattedString(format, RouteText(packet), unsigned(packet.Address()), unsigned(packet.Address()),
                                 unsigned(packet.Size()), Plural(packet.Size()), unsigned(packet.AdapterNumber()),
                                 kSpaceNames[packet.ConfigSpace() & 3u], unsigned(packet.SequenceNumber()),
                                 DataList(pieceFormat, packet.Data()), packet.CRC()));
}

} // namespace

CSafeString ConfigPacketReadRequest::ToString() const
{
    return HeaderText("Read Request: %s\n    Address: %u (0x%X)  Read Size: %u DW%s  Adapter Num: %u  CS: %s  SN: "
                      "%u\n    CRC: 0x%08X",
                      *this);
}

CSafeString ConfigPacketWriteResponse::ToString() const
{
    return HeaderText("Write Response: %s\n    Address: %u (0x%X)  Write Size: %u DW%s  Adapter Num: %u  CS: %s  SN: "
                      "%u\n    CRC: 0x%08X",
                      *this);
}

CSafeString ConfigPacketReadResponse::ToString() const
{
    return HeaderAndDataText("Read Response: %s\n    Address: %u (0x%X)  Read Size: %u DW%s  Adapter Num: %u  CS: %s  "
                             "SN: %u%s\n    CRC: 0x%08X",
                             "\n    Read Data DW %u: 0x%08X", *this);
}

CSafeString ConfigPacketWriteRequest::ToString() const
{
    return HeaderAndDataText("Write Request: %s\n    Address: %u (0x%X)  Write Size: %u DW%s  Adapter Num: %u  CS: %s  "
                             "SN: %u%s\n    CRC: 0x%08X",
                             "\n    Write Data DW %u: 0x%08X", *this);
}

CSafeString ConfigPacketNotification::ToString() const
{
    return Text(CFormattedString("Notification Packet: %s\n    Event Code: %s  %s  Sq: %u  %s\n    CRC: 0x%08X",
                                 RouteText(*this), CUSB4Texts::EventCodeStr(EventCode()),
                                 EventText(EventCode(), EventInfo()), unsigned(Sequence()), kPlugTexts[Plug() & 3u],
                                 CRC()));
}

CSafeString ConfigPacketNotifAck::ToString() const
{
    return Text(CFormattedString("Notification Acknowledgment Packet: %s\n    CRC: 0x%08x", RouteText(*this), CRC()));
}

CSafeString ConfigPacketEnhancedNotifAck::ToString() const
{
    return Text(CFormattedString("Enhanced Error Acknowledgment Packet: %s\n    Sq: %u\n    CRC: 0x%08x",
                                 RouteText(*this), unsigned(Sequence()), CRC()));
}

CSafeString ConfigPacketPlugEvent::ToString() const
{
    return Text(CFormattedString("Hot Plug Event Packet: %s\n    Adapter Number: %u  %s\n    CRC: 0x%08X",
                                 RouteText(*this), unsigned(AdapterNumber()), Unplug() ? "Unplug" : "Plug", CRC()));
}

CSafeString ConfigPacketInterDomain::ToString() const
{
    return Text(CFormattedString("Inter-domain Packet: %s  Number of Inter-Domain Data DWs: %u%s\n    CRC: 0x%08X",
                                 RouteText(*this), unsigned(DataCount()),
                                 DataList("\n    Inter-Domain Data DW %u: 0x%08X", Data()), CRC()));
}
