#include "benchsim/fabric/Usb3TunnelTrace.h"

namespace fabric {

namespace {

constexpr std::size_t kRecordBytes = 4;
constexpr const char* kPrefix = "USB3 tunnelled packet:";

const char* ConstructName(Usb3Construct construct)
{
    switch (construct) {
    case Usb3Construct::PollingLfps: return "Polling LFPS";
    case Usb3Construct::WarmResetLfps: return "Warm Reset LFPS";
    case Usb3Construct::Ts1: return "TS1";
    case Usb3Construct::Ts2: return "TS2";
    case Usb3Construct::PortCapability: return "LMP Port Capability";
    case Usb3Construct::PortConfiguration: return "LMP Port Configuration";
    case Usb3Construct::PortConfigurationResponse: return "LMP Port Configuration Response";
    case Usb3Construct::TransactionPacket: return "TP";
    case Usb3Construct::DataPacket: return "DP";
    }
    return nullptr;
}

} // namespace

std::vector<std::uint8_t> EncodeUsb3Packet(std::span<const Usb3ConstructRecord> constructs)
{
    std::vector<std::uint8_t> bytes;
    for (const Usb3ConstructRecord& record : constructs) {
        bytes.push_back(static_cast<std::uint8_t>(record.construct));
        bytes.insert(bytes.end(), std::begin(record.detail), std::end(record.detail));
    }
    return bytes;
}

std::string DescribeUsb3Packet(std::span<const Usb3ConstructRecord> constructs)
{
    std::string text = kPrefix;
    const char* separator = " ";
    for (const Usb3ConstructRecord& record : constructs) {
        text += separator;
        text += ConstructName(record.construct);
        separator = " + ";
    }
    return text;
}

std::optional<Usb3TunneledPacket> DecodeUsb3Packet(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Usb3 || event.bytes.empty() ||
        event.bytes.size() % kRecordBytes != 0)
        return std::nullopt;
    Usb3TunneledPacket packet;
    packet.hopId = static_cast<std::uint16_t>(event.address);
    packet.direction = event.direction;
    for (std::size_t at = 0; at < event.bytes.size(); at += kRecordBytes) {
        Usb3ConstructRecord record;
        record.construct = static_cast<Usb3Construct>(event.bytes[at]);
        if (ConstructName(record.construct) == nullptr)
            return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            record.detail[i] = event.bytes[at + 1 + i];
        packet.constructs.push_back(record);
    }
    return packet;
}

} // namespace fabric
