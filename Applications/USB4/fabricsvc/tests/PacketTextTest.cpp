#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "groundwork/FormattedString.h"

#include "FabricTestSupport.h"

#include <functional>

namespace {

// The router behind adapter 3 of the host router.
const RouteString kPacketTextRoute(3, 0, 0, 0, 0, 0, 0);
const unsigned int kPacketTextData[2] = {0xDEADBEEF, 0x00000001};

struct TextCase
{
    std::function<std::unique_ptr<ControlPacket>()> build;
    char const* text; // "%08X" stands for the packet's CRC
};

std::string WithCrc(char const* text, unsigned int crc, bool lowerCase)
{
    std::string result = text;
    const std::size_t at = result.find("%08X");
    if (at != std::string::npos) {
        char hex[9];
        std::snprintf(hex, sizeof hex, lowerCase ? "%08x" : "%08X", crc);
        result.replace(at, 4, hex);
    }
    return result;
}

TEST(PacketTextTest, EachKindRendersItsFields)
{
    const TextCase cases[] = {
        {[] { return std::make_unique<ConfigPacketReadRequest>(kPacketTextRoute, 8191, 1, 5, USB4_ADAPTER_CONFIGURATION_SPACE, 1); },
         "Read Request: 0 0 0 0 0 0 3\n    Address: 8191 (0x1FFF)  Read Size: 1 DW  Adapter Num: 5  CS: Adapter  SN: "
         "1\n    CRC: 0x%08X"},
        {[] {
             return std::make_unique<ConfigPacketReadResponse>(kPacketTextRoute, 0x10, 2, 0, USB4_ROUTER_CONFIGURATION_SPACE, 3,
                                                               kPacketTextData);
         },
         "Read Response: 0 0 0 0 0 0 3\n    Address: 16 (0x10)  Read Size: 2 DWs  Adapter Num: 0  CS: Router  SN: 3"
         "\n    Read Data DW 1: 0xDEADBEEF\n    Read Data DW 2: 0x00000001\n    CRC: 0x%08X"},
        {[] {
             return std::make_unique<ConfigPacketWriteRequest>(kPacketTextRoute, 2, 1, 7, USB4_PATH_CONFIGURATION_SPACE, 0, kPacketTextData);
         },
         "Write Request: 0 0 0 0 0 0 3\n    Address: 2 (0x2)  Write Size: 1 DW  Adapter Num: 7  CS: Path  SN: 0"
         "\n    Write Data DW 1: 0xDEADBEEF\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketWriteResponse>(kPacketTextRoute, 2, 2, 7, USB4_COUNTERS_CONFIGURATION_SPACE, 2); },
         "Write Response: 0 0 0 0 0 0 3\n    Address: 2 (0x2)  Write Size: 2 DWs  Adapter Num: 7  CS: Counters  SN: "
         "2\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, ROP_CMPLT, 1, 2, 1); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: ROP_CMPLT  Router Ready Set  Sq: 1  Hot Plug Event\n    "
         "CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, ROP_CMPLT, 9, 0, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: ROP_CMPLT  Reserved: 0x9  Sq: 0  Not Hot Plug "
         "Acknowledgement\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, DP_CON_CHANGE, 0x35, 1, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: DP_CON_CHANGE  Connector Number: 5  IRQ_HPD: 1  "
         "Plug/Unplug: 1  Sq: 0  Reserved\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, ERR_ADP, 7, 3, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: ERR_ADP  Event Info: 0x7  Sq: 0  Hot Unplug Event\n    "
         "CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, ERR_LOCK, 4, 0, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: ERR_LOCK  Adapter Number: 4  Sq: 0  Not Hot Plug "
         "Acknowledgement\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, DP_BW, 9, 0, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: DP_BW  DP IN Adapter Number: 9  Sq: 0  Not Hot Plug "
         "Acknowledgement\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketNotification>(kPacketTextRoute, EUSB4EventCode(3), 1, 0, 0); },
         "Notification Packet: 0 0 0 0 0 0 3\n    Event Code: Unknown Event Code: 0x3  Event Info: 0x1  Sq: 0  Not Hot "
         "Plug Acknowledgement\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketPlugEvent>(kPacketTextRoute, 1, true); },
         "Hot Plug Event Packet: 0 0 0 0 0 0 3\n    Adapter Number: 1  Unplug\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketPlugEvent>(kPacketTextRoute, 1, false); },
         "Hot Plug Event Packet: 0 0 0 0 0 0 3\n    Adapter Number: 1  Plug\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketInterDomain>(kPacketTextRoute, 2, kPacketTextData); },
         "Inter-domain Packet: 0 0 0 0 0 0 3  Number of Inter-Domain Data DWs: 2\n    Inter-Domain Data DW 1: "
         "0xDEADBEEF\n    Inter-Domain Data DW 2: 0x00000001\n    CRC: 0x%08X"},
        {[] { return std::make_unique<ConfigPacketInterDomain>(kPacketTextRoute, 0, nullptr); },
         "Inter-domain Packet: 0 0 0 0 0 0 3  Number of Inter-Domain Data DWs: 0\n    CRC: 0x%08X"},
    };
    for (TextCase const& c : cases) {
        const auto packet = c.build();
        const auto before = ImageOf(*packet);
        EXPECT_EQ(packet->ToString().std_string(), WithCrc(c.text, packet->CRC(), false));
        EXPECT_EQ(ImageOf(*packet), before);
    }
}

TEST(PacketTextTest, AcknowledgementsPrintTheirCrcInLowerCase)
{
    const ConfigPacketNotifAck ack(kPacketTextRoute, 0xABCDEF01);
    EXPECT_STREQ(ack.ToString().get(), "Notification Acknowledgment Packet: 0 0 0 0 0 0 3\n    CRC: 0xabcdef01");
    const ConfigPacketEnhancedNotifAck enhanced(kPacketTextRoute, 1, 0x0000BEEF);
    EXPECT_STREQ(enhanced.ToString().get(),
                 "Enhanced Error Acknowledgment Packet: 0 0 0 0 0 0 3\n    Sq: 1\n    CRC: 0x0000beef");
}

TEST(PacketTextTest, LoadedResponseOfSizeZeroHasNoDataLine)
{
    std::vector<std::uint8_t> bytes(20, 0);
    bytes[0] = 0x80;
    const ConfigPacketReadResponse response(bytes.data(), 20);
    EXPECT_STREQ(response.ToString().get(),
                 "Read Response: 0 0 0 0 0 0 0\n    Address: 0 (0x0)  Read Size: 0 DWs  Adapter Num: 0  CS: Path  SN: 0"
                 "\n    CRC: 0x00000000");
}

// Every piece built by the formatter carries the indentation at its own start.
TEST(PacketTextTest, IndentationPrecedesEveryFormattedPiece)
{
    const ConfigPacketInterDomain packet(kPacketTextRoute, 1, kPacketTextData, 0x12);
    CIndentScope indent;
    EXPECT_STREQ(packet.ToString().get(),
                 "  Inter-domain Packet:   0 0 0 0 0 0 3  Number of Inter-Domain Data DWs: 1  \n    Inter-Domain Data DW "
                 "1: 0xDEADBEEF\n    CRC: 0x00000012");
}

TEST(PacketTextTest, BadRouteBytesAreReported)
{
    std::vector<std::uint8_t> bytes(16, 0);
    bytes[7] = 64;
    const ConfigPacketPlugEvent event(bytes.data(), 16);
    EXPECT_EQ(ThrownText([&] { event.ToString(); }), "Invalid Adapter Number 64 found in Route String (Greater than 63)");
}

} // namespace
