#pragma once
// What the control port does with each notification event code, and the
// small packet helpers its files share.

#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/traffic/TrafficParameters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace controlport {

// Event codes a notification may carry; any other is reserved.
inline constexpr std::array<EUSB4EventCode, 19> kNotificationCodes{
    ERR_CONN,  ERR_LINK,  ERR_ADDR,  ERR_ADP,   ERR_ENUM,      ERR_NUA,        ERR_LEN,
    ERR_HEC,   ERR_FC,    ERR_PLUG,  ERR_LOCK,  DP_BW,         ROP_CMPLT,      POP_CMPLT,
    PCIE_WAKE, DP_CON_CHANGE, DPTX_DISCOVERY, LINK_RECOVERY, ASYM_LINK};
// The error notifications a router sends in place of a response: they end the wait for it.
inline constexpr std::array<EUSB4EventCode, 7> kAnswersRequest{ERR_CONN, ERR_ADDR, ERR_ADP, ERR_ENUM,
                                                               ERR_NUA,  ERR_LEN,  ERR_LOCK};
// The notifications the connection manager acknowledges.
inline constexpr std::array<EUSB4EventCode, 8> kAcknowledged{ERR_LINK, ERR_HEC,   ERR_FC,        ERR_PLUG,
                                                             DP_BW,    PCIE_WAKE, DP_CON_CHANGE, DPTX_DISCOVERY};

template <std::size_t N>
constexpr bool OneOf(std::array<EUSB4EventCode, N> const& codes, EUSB4EventCode code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The same route with the CM bit clear, as the connection manager sends it.
inline RouteString WithoutCM(RouteString const& route)
{
    return RouteString(route.AdapterNumber(0), route.AdapterNumber(1), route.AdapterNumber(2), route.AdapterNumber(3),
                       route.AdapterNumber(4), route.AdapterNumber(5), route.AdapterNumber(6), false);
}

// Descriptor settings of a packet the control port builds: buffer address 0,
// offset 0, Request Status set.
inline TransmitDescriptorParameters Descriptor(unsigned int length, EUSB4ControlProtocol sofPdf,
                                               EUSB4ControlProtocol eofPdf, bool interruptEnable = false)
{
    TransmitDescriptorParameters descriptor;
    descriptor.m_dataLength = static_cast<std::uint16_t>(length);
    descriptor.m_sofPdf = sofPdf;
    descriptor.m_eofPdf = eofPdf;
    descriptor.m_interruptEnable = interruptEnable;
    descriptor.m_requestStatus = true;
    return descriptor;
}

// The acknowledgements the port sends by itself.
inline TransmitDescriptorParameters NotificationAckDescriptor() { return Descriptor(12, PDF_NONE, PDF_NOTIFICATION_ACK); }
// Route string, Sq dword and CRC: all 16 bytes go, or the router sees a bad CRC.
inline TransmitDescriptorParameters EnhancedAckDescriptor()
{
    return Descriptor(16, PDF_NONE, PDF_ENHANCED_NOTIFICATION_ACK);
}

} // namespace controlport
