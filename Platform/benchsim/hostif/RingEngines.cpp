#include "benchsim/hostif/RingEngines.h"

#include <array>
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/HostInterface.h"

namespace hostif {

const FaultSwitch kInterruptIgnoresEnable{
    "host_interface.interrupt.ignores_enable",
    "Both ring engines raise their ring's interrupt for every descriptor, Interrupt Enable or not, so a check that "
    "an interrupt stays silent when it is not enabled sees one."};
const FaultSwitch kE2eIgnored{
    "host_interface.e2e.ignored",
    "The E2E flow control bit of the ring control changes nothing: receive rings grant no credits and transmit "
    "rings send without them, so a receive ring that software does not drain overflows and drops what comes."};
const FaultSwitch kE2eOverGrant{
    "host_interface.e2e.over_grant",
    "A receive ring with E2E flow control counts the descriptor at its consumer index, which software keeps, among "
    "its free ones, so each grant gives one credit more than the ring has room for: the transfer that credit lets "
    "through finds the ring full and is lost, and TD 12.011 gets fewer transfers back than it sent (12.2.2.3.2)."};
const FaultSwitch kE2eNoSync{
    "host_interface.e2e.no_sync",
    "A transmit ring with E2E flow control sends against the credits it is granted but never a credit sync, neither "
    "when it is enabled nor after a transfer, so the frame and raw mode tests' scripts find no E2E credit sync in the "
    "trace."};
const FaultSwitch kE2eGrantsWhenOff{
    "host_interface.e2e.grants_when_off",
    "Receive rings grant E2E credits with flow control off too, so a trace check that no E2E packets travel on a "
    "ring without flow control finds grants."};
const FaultSwitch kE2eSyncWhenOff{
    "host_interface.e2e.sync_when_off",
    "A transmit ring sends the credit sync of E2E flow control whenever software enables it, its E2E Flow Control "
    "bit clear too, so TD 12.006's script finds a credit sync in the trace when the test enables the rings again."};
const FaultSwitch kE2eSyncAfterTransferWhenOff{
    "host_interface.e2e.sync_after_transfer_when_off",
    "A transmit ring sends the credit sync of E2E flow control after each transfer of tunnelled traffic, its E2E Flow "
    "Control bit clear too, so the frame and raw mode tests' scripts find credit syncs in the trace of their rings "
    "without flow control."};

RingEngines::RingEngines(HostInterface& hostInterface)
    : m_Hi(hostInterface), m_Tx(hostInterface.ringCount()), m_Rx(hostInterface.ringCount())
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
    std::vector<E2eRecord> records;
    RingPeer* peer = nullptr;
    {
        std::lock_guard lock(m_Mutex);
        const RingGeometry g = geometry(direction, ring);
        const bool valid = (g.control & RING_CONTROL_VALID) != 0;
        if (direction == RingDirection::Tx) {
            TxState& tx = m_Tx[ring];
            if (tx.valid && !valid) {
                m_Hi.resetRingIndexes(direction, ring);
                tx.credits = 0;
            }
            if (!tx.valid && valid && ((g.control & RING_CONTROL_E2E) != 0 || m_Hi.fault(kE2eSyncWhenOff)) &&
                !m_Hi.fault(kE2eIgnored) && !m_Hi.fault(kE2eNoSync))
                m_E2eRecords.push_back(E2eRecord{E2eRecordKind::Sync, ring, 0, true});
            tx.valid = valid;
            if (valid)
                frames = consume(ring);
        } else {
            RxState& rx = m_Rx[ring];
            // A ring that keeps taking packets while disabled starts afresh only when enabled again.
            const bool keeps = keepsTakingWhenDisabled(ring);
            if (rx.valid != valid && (valid ? keeps : !keeps)) {
                m_Hi.resetRingIndexes(direction, ring);
                rx.frameOpen = false;
                rx.frame.clear();
                rx.granted = 0;
            }
            rx.valid = valid;
            if (valid)
                grantCredits(ring, frames);
        }
        peer = m_Peer;
        records.swap(m_E2eRecords);
    }
    // Outside the lock: the peer answers through receive(). Without a peer the records cross no link.
    for (const E2eRecord& record : records)
        if (peer)
            peer->endToEnd(record);
    for (const TransmitFrame& frame : frames) {
        if (peer)
            peer->transmitted(frame);
        else
            dropped(frame.ring, "nothing is connected behind the host interface");
    }
}

void RingEngines::grantCredits(std::uint32_t ring, std::vector<TransmitFrame>& released)
{
    const RingGeometry g = geometry(RingDirection::Rx, ring);
    const bool e2e = (g.control & RING_CONTROL_E2E) != 0;
    if (m_Hi.fault(kE2eIgnored) || !(e2e || m_Hi.fault(kE2eGrantsWhenOff)) || g.count == 0)
        return;
    const std::uint32_t index = m_Hi.peekRegister(RX_RING_BASE + RING_STRIDE * ring + RING_INDEX);
    const std::uint32_t consumer = fields::Get(index, RING_INDEX_CONSUMER_MASK);
    const std::uint32_t producer = fields::Get(index, RING_INDEX_PRODUCER_MASK);
    if (producer >= g.count || consumer >= g.count)
        return;
    // The descriptors from the producer index up to the consumer's are free.
    std::uint32_t free = (consumer + g.count - producer) % g.count;
    if (m_Hi.fault(kE2eOverGrant))
        ++free;
    RxState& rx = m_Rx[ring];
    if (free <= rx.granted)
        return;
    const std::uint32_t txRing = e2eTransmitRing(ring, g);
    const std::uint32_t credits = free - rx.granted;
    rx.granted = free;
    if (txRing >= m_Tx.size()) {
        dropped(ring, ("E2E credits for transmit ring " + std::to_string(txRing) + ", which does not exist, dropped")
                          .c_str());
        return;
    }
    m_E2eRecords.push_back(E2eRecord{E2eRecordKind::Grant, txRing, credits, false});
    m_Tx[txRing].credits += credits;
    if (m_Tx[txRing].valid) {
        std::vector<TransmitFrame> frames = consume(txRing);
        released.insert(released.end(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
    }
}

std::uint32_t RingEngines::credits(std::uint32_t txRing)
{
    std::lock_guard lock(m_Mutex);
    return txRing < m_Tx.size() ? m_Tx[txRing].credits : 0;
}

bool RingEngines::keepsTakingWhenDisabled(std::uint32_t ring) const
{
    // Ring 0 keeps the control port going whatever the fault.
    return ring != 0 && m_Hi.fault(kRxAcceptsInvalidRing);
}

bool RingEngines::interruptWanted(const RingDescriptor& descriptor) const
{
    return descriptor.flag(DESC_INTERRUPT_ENABLE) || m_Hi.fault(kInterruptIgnoresEnable);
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
    const std::array<std::uint32_t, 4> offsets{registers + RING_BASE_LOW, registers + RING_BASE_HIGH,
                                               registers + RING_SIZE,
                                               (tx ? TX_RING_CONTROL : RX_RING_CONTROL) + RING_CONTROL_STRIDE * ring};
    std::array<std::uint32_t, 4> values{};
    m_Hi.peekRegisters(offsets, values);
    RingGeometry g;
    g.base = values[0] | (std::uint64_t(values[1]) << 32);
    const std::uint32_t size = values[2];
    g.count = fields::Get(size, RING_SIZE_COUNT_MASK);
    const std::uint32_t buffer = fields::Get(size, RX_RING_SIZE_BUFFER_MASK);
    g.bufferSize = tx ? 0 : (buffer == 0 ? kMaxDataLength : buffer);
    g.control = values[3];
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
