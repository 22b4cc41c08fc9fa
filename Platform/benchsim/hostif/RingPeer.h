#pragma once
// What lies beyond the host interface's rings: the host router's control
// adapter behind ring 0 and the paths behind the data rings. The transmit
// engine hands it every frame it takes from a ring; it hands transport
// packets back to the receive engine (RingEngines::receive).

#include <cstdint>
#include <vector>

namespace hostif {

// One transmit descriptor's data and the PDFs it names.
struct TransmitFrame {
    std::uint32_t ring = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t sofPdf = 0;
    std::uint8_t eofPdf = 0;
};

// A transport packet on its way to the host: its bytes and its PDF.
struct TransportPacket {
    std::vector<std::uint8_t> bytes;
    std::uint8_t pdf = 0;
};

class RingPeer
{
public:
    virtual ~RingPeer() = default;
    virtual void transmitted(const TransmitFrame& frame) = 0;
    // Software is about to look at the host interface: deliver what is due by now.
    virtual void catchUp() = 0;
};

} // namespace hostif
