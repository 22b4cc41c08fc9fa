#pragma once
// The trace records of tunnelled USB3: each tunnelled packet on a link is a packet event whose
// address is its HopID and whose text starts with "USB3" (what the analyzer exports as tunnelled
// USB3); its bytes are the constructs it carries, four bytes each: the construct, then three
// bytes of detail. A USB3 adapter puts one construct in each tunnelled packet.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "benchsim/EventLog.h"

namespace fabric {

enum class Usb3Construct : std::uint8_t {
    PollingLfps = 1,   // detail: the sender's Gen 2 and dual-lane capability
    WarmResetLfps = 2, // detail: the link state the warm reset came from
    Ts1 = 3,           // detail: Gen 2, dual-lane, hot reset
    Ts2 = 4,
    PortCapability = 5, // link management packets
    PortConfiguration = 6,
    PortConfigurationResponse = 7,
    TransactionPacket = 8, // detail: device address, endpoint (direction bit 0x80)
    DataPacket = 9,
};

struct Usb3ConstructRecord {
    Usb3Construct construct = Usb3Construct::TransactionPacket;
    std::uint8_t detail[3] = {};
};

// One tunnelled packet as trace events hold it.
struct Usb3TunneledPacket {
    std::uint16_t hopId = 0;
    PacketDirection direction = PacketDirection::None;
    std::vector<Usb3ConstructRecord> constructs;
};

std::vector<std::uint8_t> EncodeUsb3Packet(std::span<const Usb3ConstructRecord> constructs);
std::string DescribeUsb3Packet(std::span<const Usb3ConstructRecord> constructs);
// The tunnelled USB3 packet of an event; nothing for any other event or bytes that are no packet.
std::optional<Usb3TunneledPacket> DecodeUsb3Packet(const BenchEvent& event);

} // namespace fabric
