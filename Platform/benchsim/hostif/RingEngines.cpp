#include "benchsim/hostif/RingEngines.h"

#include <string>

#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/HostInterface.h"

namespace hostif {

RingEngines::RingEngines(HostInterface& hostInterface)
    : m_Hi(hostInterface), m_TxValid(hostInterface.ringCount(), false), m_Rx(hostInterface.ringCount())
{
}

void RingEngines::setPeer(RingPeer* peer)
{
    std::lock_guard lock(m_Mutex);
    m_Peer = peer;
}

void RingEngines::touched(RingDirection direction, std::uint32_t ring)
{
    std::vector<TransmitFrame> frames;
    RingPeer* peer = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        const bool valid = (geometry(direction, ring).control & RING_CONTROL_VALID) != 0;
        if (direction == RingDirection::Tx) {
            if (m_TxValid[ring] && !valid)
                m_Hi.resetRingIndexes(direction, ring);
            m_TxValid[ring] = valid;
            if (valid)
                frames = consume(ring);
        } else {
            RxState& rx = m_Rx[ring];
            if (rx.valid && !valid) {
                m_Hi.resetRingIndexes(direction, ring);
                rx.frameOpen = false;
                rx.frame.clear();
            }
            rx.valid = valid;
        }
        peer = m_Peer;
    }
    // Outside the lock: the peer answers through receive().
    for (const TransmitFrame& frame : frames) {
        if (peer)
            peer->transmitted(frame);
        else
            dropped(frame.ring, "nothing is connected behind the host interface");
    }
}

void RingEngines::catchUp()
{
    RingPeer* peer = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        peer = m_Peer;
    }
    if (peer)
        peer->catchUp();
}

RingEngines::RingGeometry RingEngines::geometry(RingDirection direction, std::uint32_t ring) const
{
    const bool tx = direction == RingDirection::Tx;
    const std::uint32_t registers = (tx ? TX_RING_BASE : RX_RING_BASE) + RING_STRIDE * ring;
    RingGeometry g;
    g.base = m_Hi.peekRegister(registers + RING_BASE_LOW) |
             (std::uint64_t(m_Hi.peekRegister(registers + RING_BASE_HIGH)) << 32);
    const std::uint32_t size = m_Hi.peekRegister(registers + RING_SIZE);
    g.count = fields::Get(size, RING_SIZE_COUNT_MASK);
    const std::uint32_t buffer = fields::Get(size, RX_RING_SIZE_BUFFER_MASK);
    g.bufferSize = tx ? 0 : (buffer == 0 ? kMaxDataLength : buffer);
    g.control = m_Hi.peekRegister((tx ? TX_RING_CONTROL : RX_RING_CONTROL) + RING_CONTROL_STRIDE * ring);
    return g;
}

bool RingEngines::readDescriptor(std::uint64_t address, RingDescriptor& descriptor) const
{
    std::uint8_t bytes[kDescriptorSize];
    if (!m_Hi.dma().readPhysical(address, bytes))
        return false;
    descriptor = RingDescriptor::From(bytes);
    return true;
}

void RingEngines::writeControlWord(std::uint64_t address, std::uint32_t control)
{
    std::uint8_t bytes[4];
    byteorder::PutLe(bytes, control);
    m_Hi.dma().writePhysical(address + 8, bytes);
}

void RingEngines::dropped(std::uint32_t ring, const char* why)
{
    m_Hi.refused("ring " + std::to_string(ring) + ": " + why);
}

} // namespace hostif
