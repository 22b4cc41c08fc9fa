#pragma once
// Frames on the wire. A transmit ring in frame mode appends the frame CRC to
// the frame's data and cuts the two into tunnelled packets of at most 256
// bytes; padding to a whole dword comes after the CRC and after the cutting,
// so it is never part of the CRC and only the last bytes of a packet. The
// first packet carries the frame's SOF PDF, the last its EOF PDF and those
// between PDF 0; a frame that fits one packet carries its EOF PDF. In raw
// mode one descriptor is one packet carrying the descriptor's EOF PDF.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "benchsim/hostif/RingPeer.h"

namespace hostif {

inline constexpr std::size_t kMaxPacketPayload = 256;
inline constexpr std::size_t kFrameCrcSize = 4;

// CRC-32C over the frame's data.
std::uint32_t FrameCrc(std::span<const std::uint8_t> bytes);
// The packets that carry a transmit ring's frame (raw or framed) across a path.
std::vector<TransportPacket> CutFrame(const TransmitFrame& frame);
// The packet's payload as its header's length gives it: without the padding.
std::span<const std::uint8_t> Payload(const TransportPacket& packet);

} // namespace hostif
