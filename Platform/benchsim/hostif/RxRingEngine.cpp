// The receive half of the ring engines (see RingEngines.h).
#include <algorithm>
#include <string>

#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/RingEngines.h"

namespace hostif {

namespace {
// A frame that never ends is dropped at this size rather than kept growing.
constexpr std::size_t kMaxFrame = 64 * 1024;
} // namespace

bool RingEngines::receive(std::uint32_t ring, const TransportPacket& packet)
{
    std::lock_guard lock(m_Mutex);
    if (!accepting(ring))
        return false;
    RxState& rx = m_Rx[ring];
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    if ((g.control & RING_CONTROL_RAW) != 0)
        return fill(ring, packet.bytes, packet.pdf, packet.pdf);

    const std::uint32_t masks = m_Hi.peekRegister(RX_RING_PDF_MASKS + RING_CONTROL_STRIDE * ring);
    const std::uint32_t bit = 1u << (packet.pdf & 0xF);
    const bool starts = (fields::Get(masks, RX_RING_PDF_SOF_MASK) & bit) != 0;
    const bool ends = (fields::Get(masks, RX_RING_PDF_EOF_MASK) & bit) != 0;
    if (starts) {
        if (rx.frameOpen)
            dropped(ring, "frame cut short by the start of another; its packets dropped");
        rx.frameOpen = true;
        rx.sofPdf = packet.pdf;
        rx.frame = packet.bytes;
    } else if (rx.frameOpen) {
        rx.frame.insert(rx.frame.end(), packet.bytes.begin(), packet.bytes.end());
    } else {
        dropped(ring, ("packet with PDF " + std::to_string(packet.pdf) + " outside a frame dropped").c_str());
        return false;
    }
    if (rx.frame.size() > kMaxFrame) {
        rx.frameOpen = false;
        rx.frame.clear();
        dropped(ring, "frame without an end dropped");
        return false;
    }
    if (!ends)
        return true;
    rx.frameOpen = false;
    const bool filled = fill(ring, rx.frame, rx.sofPdf, packet.pdf);
    rx.frame.clear();
    return filled;
}

bool RingEngines::receiveFrame(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                               std::uint8_t eofPdf)
{
    std::lock_guard lock(m_Mutex);
    return accepting(ring) && fill(ring, bytes, sofPdf, eofPdf);
}

std::uint32_t RingEngines::freeDescriptors(std::uint32_t ring) const
{
    std::lock_guard lock(m_Mutex);
    if (ring >= m_Rx.size())
        return 0;
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    const std::uint32_t index = m_Hi.peekRegister(RX_RING_BASE + RING_STRIDE * ring + RING_INDEX);
    const std::uint32_t consumer = fields::Get(index, RING_INDEX_CONSUMER_MASK);
    const std::uint32_t producer = fields::Get(index, RING_INDEX_PRODUCER_MASK);
    if ((g.control & RING_CONTROL_VALID) == 0 || producer >= g.count || consumer >= g.count)
        return 0;
    return (consumer + g.count - producer) % g.count;
}

bool RingEngines::accepting(std::uint32_t ring)
{
    if (ring >= m_Rx.size()) {
        m_Hi.refused("receive ring " + std::to_string(ring) + " does not exist");
        return false;
    }
    if ((geometry(RingDirection::Rx, ring).control & RING_CONTROL_VALID) != 0)
        return true;
    m_Rx[ring].frameOpen = false;
    m_Rx[ring].frame.clear();
    dropped(ring, "receive ring not enabled; packet dropped");
    return false;
}

bool RingEngines::fill(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                       std::uint8_t eofPdf)
{
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    const std::uint32_t index = m_Hi.peekRegister(RX_RING_BASE + RING_STRIDE * ring + RING_INDEX);
    const std::uint32_t consumer = fields::Get(index, RING_INDEX_CONSUMER_MASK);
    const std::uint32_t producer = fields::Get(index, RING_INDEX_PRODUCER_MASK);
    if (producer >= g.count || consumer >= g.count) {
        dropped(ring, ("receive indexes outside a ring of " + std::to_string(g.count) + " descriptors").c_str());
        return false;
    }
    // The descriptor at the consumer index is software's: the ring is full
    // when the producer index reaches it.
    if (producer == consumer) {
        dropped(ring, "receive ring overflow: no free descriptor; packet dropped");
        return false;
    }
    const std::uint64_t at = g.base + std::uint64_t(kDescriptorSize) * producer;
    RingDescriptor descriptor;
    if (!readDescriptor(at, descriptor)) {
        dropped(ring, "receive descriptor outside DMA memory; packet dropped");
        return false;
    }
    const std::uint32_t offset = descriptor.offset();
    const std::uint32_t space = g.bufferSize > offset ? g.bufferSize - offset : 0;
    const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), space));
    if (length > 0 && !m_Hi.dma().writePhysical(descriptor.address + offset, bytes.first(length))) {
        dropped(ring, "receive buffer outside DMA memory; packet dropped");
        return false;
    }
    std::uint32_t control = descriptor.control & (DESC_INTERRUPT_ENABLE | DESC_OFFSET_MASK);
    control |= fields::Make(DESC_DATA_LENGTH_MASK, EncodedDataLength(length)) |
               fields::Make(DESC_EOF_PDF_MASK, eofPdf) | fields::Make(DESC_SOF_PDF_MASK, sofPdf);
    if (length < bytes.size())
        control |= DESC_BUFFER_OVERFLOW;
    if (descriptor.flag(DESC_REQUEST_STATUS))
        control |= DESC_DONE;
    writeControlWord(at, control);
    m_Hi.setControllerIndex(RingDirection::Rx, ring, static_cast<std::uint16_t>((producer + 1) % g.count));
    if (descriptor.flag(DESC_INTERRUPT_ENABLE))
        m_Hi.raiseInterrupt(InterruptType::RxRing, ring);
    return true;
}

} // namespace hostif
