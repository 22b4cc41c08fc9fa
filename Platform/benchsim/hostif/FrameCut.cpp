#include "benchsim/hostif/FrameCut.h"

#include <algorithm>

#include "benchsim/fabric/Crc32c.h"
#include "groundwork/ByteOrder.h"

namespace hostif {

namespace {

TransportPacket PaddedPacket(std::span<const std::uint8_t> payload, std::uint8_t pdf)
{
    TransportPacket packet;
    packet.pdf = pdf;
    packet.padding = static_cast<std::uint8_t>((4 - payload.size() % 4) % 4);
    packet.bytes.assign(payload.begin(), payload.end());
    packet.bytes.resize(payload.size() + packet.padding, 0);
    return packet;
}

} // namespace

std::uint32_t FrameCrc(std::span<const std::uint8_t> bytes)
{
    return fabric::Crc32c(bytes);
}

std::vector<TransportPacket> CutFrame(const TransmitFrame& frame)
{
    if (!frame.framed)
        return {PaddedPacket(frame.bytes, frame.eofPdf)};
    std::vector<std::uint8_t> wire = frame.bytes;
    wire.resize(wire.size() + kFrameCrcSize);
    byteorder::PutLe(wire.data() + frame.bytes.size(), frame.crc);
    std::vector<TransportPacket> packets;
    for (std::size_t at = 0; at < wire.size(); at += kMaxPacketPayload) {
        const std::size_t length = std::min(kMaxPacketPayload, wire.size() - at);
        const bool first = at == 0;
        const bool last = at + length == wire.size();
        const std::uint8_t pdf = last ? frame.eofPdf : first ? frame.sofPdf : 0;
        packets.push_back(PaddedPacket(std::span(wire).subspan(at, length), pdf));
    }
    return packets;
}

std::span<const std::uint8_t> Payload(const TransportPacket& packet)
{
    const std::size_t padding = std::min<std::size_t>(packet.padding, packet.bytes.size());
    return std::span(packet.bytes).first(packet.bytes.size() - padding);
}

} // namespace hostif
