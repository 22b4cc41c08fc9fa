// The transmit half of the ring engines (see RingEngines.h).
#include <string>

#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/RingEngines.h"

namespace hostif {

std::vector<TransmitFrame> RingEngines::consume(std::uint32_t ring)
{
    std::vector<TransmitFrame> frames;
    const RingGeometry g = geometry(RingDirection::Tx, ring);
    const std::uint32_t index = m_Hi.peekRegister(TX_RING_BASE + RING_STRIDE * ring + RING_INDEX);
    std::uint32_t consumer = fields::Get(index, RING_INDEX_CONSUMER_MASK);
    const std::uint32_t producer = fields::Get(index, RING_INDEX_PRODUCER_MASK);
    if (producer >= g.count || consumer >= g.count) {
        dropped(ring, ("transmit producer index " + std::to_string(producer) + " outside a ring of " +
                       std::to_string(g.count) + " descriptors")
                          .c_str());
        return frames;
    }
    while (consumer != producer) {
        const std::uint64_t at = g.base + std::uint64_t(kDescriptorSize) * consumer;
        RingDescriptor descriptor;
        if (!readDescriptor(at, descriptor)) {
            // Nothing to go on: the ring stops here, as a bus error would stop it.
            dropped(ring, "transmit descriptor outside DMA memory; the ring stops");
            break;
        }
        TransmitFrame frame;
        frame.ring = ring;
        frame.sofPdf = descriptor.sofPdf();
        frame.eofPdf = descriptor.eofPdf();
        frame.bytes.resize(descriptor.dataLength());
        if (m_Hi.dma().readPhysical(descriptor.address + descriptor.offset(), frame.bytes))
            frames.push_back(std::move(frame));
        else
            dropped(ring, "transmit data outside DMA memory; frame not sent");
        if (descriptor.flag(DESC_REQUEST_STATUS))
            writeControlWord(at, descriptor.control | DESC_DONE);
        if (descriptor.flag(DESC_INTERRUPT_ENABLE))
            m_Hi.raiseInterrupt(InterruptType::TxRing, ring);
        consumer = (consumer + 1) % g.count;
        m_Hi.setControllerIndex(RingDirection::Tx, ring, static_cast<std::uint16_t>(consumer));
    }
    return frames;
}

} // namespace hostif
