// The transmit half of the ring engines (see RingEngines.h).
#include <span>
#include <string>
#include <utility>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/RingEngines.h"

namespace hostif {

const FaultSwitch kTxSofPdfCleared{
    "host_interface.tx.sof_pdf_cleared",
    "The transmit engine clears the SOF PDF of every descriptor it writes back, so a check of the written-back "
    "transmit descriptor's SOF PDF sees 0."};
const FaultSwitch kFrameTailLost{
    "host_interface.frame.tail_lost",
    "The transmit engine sends a frame without the bytes past its last whole dword, so a frame whose length is not "
    "a multiple of 4 comes back short."};
const FaultSwitch kE2eSendsWithoutCredit{
    "host_interface.e2e.sends_without_credit",
    "A transmit ring with E2E flow control sends what software posts without waiting for a credit: the transfers "
    "beyond the receive ring's room find it full and are lost, and TD 12.011 gets fewer back than it sent "
    "(12.2.2.3.2, 12.2.2.3.3)."};

const FaultSwitch kTxLastRingUnsent{
    "host_interface.tx.last_ring_unsent",
    "The transmit engine counts its rings one short when it hands transfers to the host router: the last ring writes "
    "its descriptors back done, but nothing it sends leaves the host interface, so the frame and raw mode tests' "
    "scripts find no tunnelled packets in the trace of the iterations that transmit on it."};

namespace {

struct PostedDescriptor {
    std::uint64_t at;
    RingDescriptor descriptor;
};

} // namespace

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
    const bool framed = (g.control & RING_CONTROL_RAW) == 0;
    const bool e2e = (g.control & RING_CONTROL_E2E) != 0 && !m_Hi.fault(kE2eIgnored);
    // One packet (raw) or the descriptors of one frame.
    std::vector<PostedDescriptor> unit;
    while (consumer != producer) {
        unit.clear();
        std::uint32_t next = consumer;
        bool whole = false;
        while (next != producer && !whole) {
            PostedDescriptor posted{g.base + std::uint64_t(kDescriptorSize) * next, {}};
            if (!readDescriptor(posted.at, posted.descriptor)) {
                // Nothing to go on: the ring stops here, as a bus error would stop it.
                dropped(ring, "transmit descriptor outside DMA memory; the ring stops");
                return frames;
            }
            unit.push_back(posted);
            next = (next + 1) % g.count;
            whole = !framed || posted.descriptor.eofPdf() != 0;
        }
        if (!whole)
            break; // the frame's last descriptor is not posted yet
        if (e2e) {
            if (m_Tx[ring].credits > 0)
                --m_Tx[ring].credits;
            else if (!m_Hi.fault(kE2eSendsWithoutCredit)) {
                m_Hi.note("transmit ring " + std::to_string(ring) + " holds its next " + (framed ? "frame" : "packet") +
                          ": no E2E credit");
                break;
            }
        }
        TransmitFrame frame;
        frame.ring = ring;
        frame.framed = framed;
        frame.sofPdf = unit.front().descriptor.sofPdf();
        frame.eofPdf = unit.back().descriptor.eofPdf();
        bool readable = true;
        for (const PostedDescriptor& posted : unit) {
            // Read in place; what cannot be read stays zero.
            const std::size_t at = frame.bytes.size();
            frame.bytes.resize(at + posted.descriptor.dataLength());
            readable = readable && m_Hi.dma().readPhysical(posted.descriptor.address + posted.descriptor.offset(),
                                                           std::span(frame.bytes).subspan(at));
        }
        if (framed && m_Hi.fault(kFrameTailLost))
            frame.bytes.resize(frame.bytes.size() / 4 * 4);
        frame.crc = FrameCrc(frame.bytes);
        if (ring + 1 == m_Tx.size() && m_Hi.fault(kTxLastRingUnsent)) {
            dropped(ring, "the transmit engine hands nothing of the last ring to the host router");
        } else if (readable) {
            // Control packets on ring 0 are no tunnelled traffic.
            if (ring != 0)
                m_E2eRecords.push_back(
                    E2eRecord{E2eRecordKind::Sent, ring, static_cast<std::uint32_t>(CutFrame(frame).size()), e2e});
            // The sender tells the receiver what it has sent, so lost credits come back.
            if ((e2e || (ring != 0 && m_Hi.fault(kE2eSyncAfterTransferWhenOff))) && !m_Hi.fault(kE2eNoSync))
                m_E2eRecords.push_back(E2eRecord{E2eRecordKind::Sync, ring, 0, true});
            frames.push_back(std::move(frame));
        } else {
            dropped(ring, "transmit data outside DMA memory; frame not sent");
        }
        for (const PostedDescriptor& posted : unit) {
            std::uint32_t control = posted.descriptor.control;
            if (m_Hi.fault(kTxSofPdfCleared))
                control &= ~DESC_SOF_PDF_MASK;
            if (posted.descriptor.flag(DESC_REQUEST_STATUS))
                writeControlWord(posted.at, control | DESC_DONE);
            if (interruptWanted(posted.descriptor))
                m_Hi.raiseInterrupt(InterruptType::TxRing, ring);
        }
        consumer = next;
        m_Hi.setControllerIndex(RingDirection::Tx, ring, static_cast<std::uint16_t>(consumer));
    }
    return frames;
}

} // namespace hostif
