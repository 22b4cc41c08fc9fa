#pragma once
// Control packets as the bench's routers see them on the wire: the 8-byte
// route string, a header dword (or none), data dwords, and the CRC-32C of
// everything before it, every dword big-endian. The bench has its own
// encoder and decoder, written from the packet definitions, so that a fault
// on either side of the control port shows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/fabric/Route.h"

struct BenchEvent;

namespace fabric {

// The PDF of a control packet's frame; read and write responses share the
// PDF of their request and have the CM bit set.
enum class Pdf : std::uint8_t {
    Read = 1,
    Write = 2,
    Notification = 3,
    NotificationAck = 4,
    HotPlugEvent = 5,
    InterDomainRequest = 6,
    InterDomainResponse = 7,
    EnhancedNotificationAck = 8,
};

enum class Space : std::uint8_t { Path = 0, Adapter = 1, Router = 2, Counters = 3 };

enum class EventCode : std::uint8_t {
    ERR_CONN = 0,
    ERR_LINK = 1,
    ERR_ADDR = 2,
    ERR_ADP = 4,
    HP_ACK = 7,
    ERR_ENUM = 8,
    ERR_NUA = 9,
    ERR_LEN = 11,
    ERR_HEC = 12,
    ERR_FC = 13,
    ERR_PLUG = 14,
    ERR_LOCK = 15,
    DP_BW = 32,
    ROP_CMPLT = 33,
    POP_CMPLT = 34,
    PCIE_WAKE = 35,
    DP_CON_CHANGE = 36,
    DPTX_DISCOVERY = 37,
    LINK_RECOVERY = 38,
    ASYM_LINK = 39,
};
const char* EventCodeName(EventCode code);

// Read and write header dword.
inline constexpr std::uint32_t CP_ADDRESS_MASK = 0x00001FFF;
inline constexpr std::uint32_t CP_SIZE_MASK = 0x0007E000;
inline constexpr std::uint32_t CP_ADAPTER_MASK = 0x01F80000;
inline constexpr std::uint32_t CP_SPACE_MASK = 0x06000000;
inline constexpr std::uint32_t CP_SEQUENCE_MASK = 0x18000000;
inline constexpr std::uint32_t CP_HEADER_ZERO_MASK = 0xE0000000;
// Notification dword.
inline constexpr std::uint32_t NOTIFICATION_EVENT_CODE_MASK = 0x000000FF;
inline constexpr std::uint32_t NOTIFICATION_EVENT_INFO_MASK = 0x00003F00;
inline constexpr std::uint32_t NOTIFICATION_SQ = 1u << 14;
inline constexpr std::uint32_t NOTIFICATION_PLUG_MASK = 0xC0000000;
// Plug field values.
inline constexpr std::uint32_t NOTIFICATION_PLUG_NONE = 0;
inline constexpr std::uint32_t NOTIFICATION_PLUG_PLUG = 2;
inline constexpr std::uint32_t NOTIFICATION_PLUG_UNPLUG = 3;
// Enhanced notification acknowledgement dword: the Sequence bit acknowledged.
inline constexpr std::uint32_t ENHANCED_ACK_SQ = 1u << 0;
// Hot plug event dword.
inline constexpr std::uint32_t HOT_PLUG_ADAPTER_MASK = 0x0000003F;
inline constexpr std::uint32_t HOT_PLUG_UPG = 1u << 31;

inline constexpr std::uint32_t kMaxAddress = 0x1FFF;
inline constexpr std::uint32_t kMaxRequestDwords = 60;
inline constexpr std::uint8_t kMaxAdapter = 63;
inline constexpr std::size_t kRouteBytes = 8;
inline constexpr std::size_t kCrcBytes = 4;

struct ConfigHeader {
    std::uint16_t address = 0;
    std::uint8_t size = 0; // dwords, as the size field says
    std::uint8_t adapter = 0;
    Space space = Space::Router;
    std::uint8_t sequence = 0;

    std::uint32_t dword() const;
    static ConfigHeader From(std::uint32_t dword);
};

struct NotificationFields {
    std::uint8_t eventCode = 0;
    std::uint8_t eventInfo = 0;
    bool sq = false;
    std::uint8_t plug = NOTIFICATION_PLUG_NONE;
};

// A frame from the host, decoded. `problem` says why a frame is dropped
// (empty when it is usable); `lengthError` marks a request the target
// router answers with ERR_LEN.
struct HostFrame {
    enum class Kind : std::uint8_t {
        Read,
        Write,
        Notification,
        NotificationAck,
        EnhancedNotificationAck,
        InterDomain,
        Unknown,
    };
    Kind kind = Kind::Unknown;
    Route route;
    bool cm = false;
    ConfigHeader header;
    std::vector<std::uint32_t> data;
    NotificationFields notification;
    bool lengthError = false;
    std::string problem;
};

// Decodes what the host sent with that PDF; checks the CRC first.
HostFrame DecodeHostFrame(std::span<const std::uint8_t> frame, std::uint8_t pdf);
bool CrcMatches(std::span<const std::uint8_t> packet);
// Whether a packet is bound for the connection manager (its CM bit set); false for a runt.
bool TowardsConnectionManager(std::span<const std::uint8_t> packet);
// Writes the CRC of everything before it into a packet's last four bytes.
void SealWithCrc(std::span<std::uint8_t> packet);

// Packets with their CRC. What routers send carries the CM bit.
std::vector<std::uint8_t> EncodeReadResponse(const Route& route, const ConfigHeader& header,
                                             std::span<const std::uint32_t> data);
std::vector<std::uint8_t> EncodeWriteResponse(const Route& route, const ConfigHeader& header);
std::vector<std::uint8_t> EncodeNotification(const Route& route, bool cm, const NotificationFields& fields);
std::vector<std::uint8_t> EncodeHotPlugEvent(const Route& route, std::uint8_t adapter, bool unplug);
// What the connection manager sends (for tests and fuzzing seeds).
std::vector<std::uint8_t> EncodeReadRequest(const Route& route, const ConfigHeader& header);
std::vector<std::uint8_t> EncodeWriteRequest(const Route& route, ConfigHeader header,
                                             std::span<const std::uint32_t> data);
std::vector<std::uint8_t> EncodeNotificationAck(const Route& route);
std::vector<std::uint8_t> EncodeEnhancedNotificationAck(const Route& route, bool sq);

// A line for the event log: the kind and its fields.
std::string DescribePacket(std::span<const std::uint8_t> packet, std::uint8_t pdf);

// A control packet crossing the link of the device router at `link`, as a trace describes it:
// "on the link of <route>: " and its DescribePacket line, then `note`.
std::string CrossingText(const Route& link, std::span<const std::uint8_t> packet, std::uint8_t pdf,
                         std::string_view note = {});

// What a control packet on a link is, from its PDF and its CM bit as a capture reads them.
enum class ControlKind : std::uint8_t {
    ReadRequest,
    ReadResponse,
    WriteRequest,
    WriteResponse,
    Notification,
    HotPlugEvent,
    Other,
};
// Nothing for a record that is no control packet.
std::optional<ControlKind> ControlKindOf(const BenchEvent& event);

} // namespace fabric
