#pragma once
// What lies beyond the host interface's rings: the host router's control
// adapter behind ring 0 and the paths behind the data rings. The transmit
// engine hands it every frame it takes from a ring; it hands transport
// packets back to the receive engine (RingEngines::receive).

#include <cstdint>
#include <vector>

#include "benchsim/hostif/E2eRecords.h"

namespace hostif {

// What a transmit ring sends: in raw mode one descriptor's data and its
// PDFs; in frame mode the data of the descriptors from the frame's first to
// its last, with the frame CRC the ring computed over them (FrameCut.h cuts
// it into packets where it leaves the path).
struct TransmitFrame {
    std::uint32_t ring = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t sofPdf = 0;
    std::uint8_t eofPdf = 0;
    bool framed = false;
    std::uint32_t crc = 0;
};

// A transport packet on its way to the host: its bytes and its PDF. The last
// `padding` bytes only round the payload up to a dword; the packet header's
// length leaves them out.
struct TransportPacket {
    std::vector<std::uint8_t> bytes;
    std::uint8_t pdf = 0;
    std::uint8_t padding = 0;
};

class RingPeer
{
public:
    virtual ~RingPeer() = default;
    virtual void transmitted(const TransmitFrame& frame) = 0;
    // Software is about to look at the host interface: deliver what is due by now.
    virtual void catchUp() = 0;
    // A record of the rings' end-to-end flow control (E2eRecords.h), to go on the link the
    // transmit ring's path leaves by.
    virtual void endToEnd(const E2eRecord& record) = 0;
};

} // namespace hostif
