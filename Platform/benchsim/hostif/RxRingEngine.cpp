// The receive half of the ring engines (see RingEngines.h).
#include <algorithm>
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/RingEngines.h"

namespace hostif {

const FaultSwitch kFrameNotReassembled{
    "host_interface.frame.not_reassembled",
    "A receive ring in frame mode posts every packet of a frame in a descriptor of its own (taking only the CRC off "
    "the last), so a frame of several packets comes back in pieces and its last descriptor's SOF PDF is 0."};
const FaultSwitch kRxCrcNotFlagged{
    "host_interface.rx.crc_not_flagged",
    "A receive ring never sets CRC Error, so a frame that arrives with a bad CRC looks intact."};
const FaultSwitch kRxSpreadsOverBuffers{
    "host_interface.rx.spreads_over_buffers",
    "A data receive ring posts a packet or a frame longer than 64 bytes in pieces of 64 bytes, a descriptor each, "
    "instead of in one data buffer, so the last descriptor of a 100-byte transfer holds 36 bytes and TD 12.004's "
    "data length check fails (12.4.2.2.1)."};
const FaultSwitch kRxAcceptsInvalidRing{
    "host_interface.rx.accepts_invalid_ring",
    "A data receive ring whose valid bit is cleared keeps its indexes and still takes packets, so data sent to a "
    "disabled ring arrives."};

namespace {
// A frame that never ends is dropped at this size rather than kept growing.
constexpr std::size_t kMaxFrame = 64 * 1024;
// The pieces a ring with the spreading fault posts.
constexpr std::size_t kSpreadPiece = 64;
} // namespace

bool RingEngines::receive(std::uint32_t ring, const TransportPacket& packet)
{
    std::lock_guard lock(m_Mutex);
    if (!accepting(ring))
        return false;
    RxState& rx = m_Rx[ring];
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    const std::span<const std::uint8_t> payload = Payload(packet);
    // Raw mode: one packet, one entry; its PDF is the entry's EOF PDF.
    if ((g.control & RING_CONTROL_RAW) != 0)
        return fill(ring, payload, 0, packet.pdf);

    const std::uint32_t masks = m_Hi.peekRegister(RX_RING_PDF_MASKS + RING_CONTROL_STRIDE * ring);
    const std::uint32_t bit = 1u << (packet.pdf & 0xF);
    const bool starts = (fields::Get(masks, RX_RING_PDF_SOF_MASK) & bit) != 0;
    const bool ends = (fields::Get(masks, RX_RING_PDF_EOF_MASK) & bit) != 0;
    if (m_Hi.fault(kFrameNotReassembled)) {
        // The frame's last packet still loses its CRC, so a frame of one packet arrives whole.
        const std::size_t kept = ends && payload.size() >= kFrameCrcSize ? payload.size() - kFrameCrcSize : payload.size();
        return fill(ring, payload.first(kept), starts ? packet.pdf : 0, ends ? packet.pdf : 0);
    }
    if (starts) {
        if (rx.frameOpen)
            dropped(ring, "frame cut short by the start of another; its packets dropped");
        rx.frameOpen = true;
        rx.sofPdf = packet.pdf;
        rx.frame.assign(payload.begin(), payload.end());
    } else if (rx.frameOpen) {
        rx.frame.insert(rx.frame.end(), payload.begin(), payload.end());
    } else if (ends) {
        // A frame of one packet: no start-of-frame PDF was seen.
        rx.frameOpen = true;
        rx.sofPdf = 0;
        rx.frame.assign(payload.begin(), payload.end());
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
    return deliverFrame(ring, std::move(rx.frame), rx.sofPdf, packet.pdf);
}

bool RingEngines::deliverFrame(std::uint32_t ring, std::vector<std::uint8_t> frame, std::uint8_t sofPdf,
                               std::uint8_t eofPdf)
{
    m_Rx[ring].frame.clear();
    if (frame.size() < kFrameCrcSize) {
        dropped(ring, ("frame of " + std::to_string(frame.size()) + " bytes, too short for its CRC, dropped").c_str());
        return false;
    }
    const std::size_t length = frame.size() - kFrameCrcSize;
    const std::uint32_t crc = byteorder::GetLe<std::uint32_t>(frame.data() + length);
    frame.resize(length);
    const bool crcError = crc != FrameCrc(frame) && !m_Hi.fault(kRxCrcNotFlagged);
    return fill(ring, frame, sofPdf, eofPdf, crcError);
}

bool RingEngines::holdsBack(std::uint32_t ring, std::uint32_t sender) const
{
    std::lock_guard lock(m_Mutex);
    if (ring >= m_Rx.size())
        return false;
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    const std::uint32_t index = m_Hi.peekRegister(RX_RING_BASE + RING_STRIDE * ring + RING_INDEX);
    const std::uint32_t consumer = fields::Get(index, RING_INDEX_CONSUMER_MASK);
    const std::uint32_t producer = fields::Get(index, RING_INDEX_PRODUCER_MASK);
    const bool e2e = (g.control & RING_CONTROL_E2E) != 0 && !m_Hi.fault(kE2eIgnored);
    return (g.control & RING_CONTROL_VALID) != 0 && e2e && producer < g.count && producer == consumer &&
           m_Rx[ring].granted == 0 && sender != e2eTransmitRing(ring, g);
}

std::uint32_t RingEngines::e2eTransmitRing(std::uint32_t ring, const RingGeometry& g) const
{
    // Only the HopID bits this version has (a version 2 interface reserves the top four).
    const std::uint32_t hopIdMask =
        RX_RING_CONTROL_E2E_HOPID_MASK & m_Hi.writableBitsAt(RX_RING_CONTROL + RING_CONTROL_STRIDE * ring);
    return (g.control & hopIdMask) >> RX_RING_CONTROL_E2E_HOPID_SHIFT;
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
    if ((geometry(RingDirection::Rx, ring).control & RING_CONTROL_VALID) != 0 || keepsTakingWhenDisabled(ring))
        return true;
    m_Rx[ring].frameOpen = false;
    m_Rx[ring].frame.clear();
    dropped(ring, "receive ring not enabled; packet dropped");
    return false;
}

bool RingEngines::fill(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                       std::uint8_t eofPdf, bool crcError)
{
    // Ring 0 keeps the control port going whatever the fault.
    if (ring == 0 || bytes.size() <= kSpreadPiece || !m_Hi.fault(kRxSpreadsOverBuffers))
        return fillDescriptor(ring, bytes, sofPdf, eofPdf, crcError);
    // The pieces as a frame over several descriptors: SOF PDF in the first, EOF PDF in the last.
    bool posted = true;
    for (std::size_t at = 0; at < bytes.size(); at += kSpreadPiece) {
        const bool last = bytes.size() - at <= kSpreadPiece;
        posted = fillDescriptor(ring, bytes.subspan(at, std::min(kSpreadPiece, bytes.size() - at)),
                                at == 0 ? sofPdf : std::uint8_t{0}, last ? eofPdf : std::uint8_t{0}, last && crcError) &&
                 posted;
    }
    return posted;
}

bool RingEngines::fillDescriptor(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                                 std::uint8_t eofPdf, bool crcError)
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
        // A credit the arrival was sent against is spent all the same.
        RxState& rx = m_Rx[ring];
        if (rx.granted > 0)
            --rx.granted;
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
    if (crcError)
        control |= DESC_CRC_ERROR;
    if (descriptor.flag(DESC_REQUEST_STATUS))
        control |= DESC_DONE;
    writeControlWord(at, control);
    m_Hi.setControllerIndex(RingDirection::Rx, ring, static_cast<std::uint16_t>((producer + 1) % g.count));
    RxState& rx = m_Rx[ring];
    if (rx.granted > 0)
        --rx.granted;
    if (interruptWanted(descriptor))
        m_Hi.raiseInterrupt(InterruptType::RxRing, ring);
    return true;
}

} // namespace hostif
