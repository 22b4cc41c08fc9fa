#pragma once
// The host interface's ring engines, as the controller side of the rings.
//
// Transmit: when software writes a ring's producer index, the engine takes
// every descriptor from its consumer index up to that producer index, reads
// each one's data (Data Length, 0 meaning 4096, from Offset), hands the frame
// with its SOF and EOF PDFs to the ring peer, sets Descriptor Done where
// Request Status asks for it, raises the ring's interrupt where Interrupt
// Enable asks for it, and advances its consumer index.
//
// Receive: a transport packet for a ring fills the descriptor at the producer
// index when software has left it free (the producer index stops one short of
// the consumer index software writes). In raw mode (control bit 30) every
// packet is one entry; in frame mode packets from one whose PDF is in the SOF
// mask to one whose PDF is in the EOF mask make one entry. What does not fit
// the buffer is cut and Buffer Overflow is set; a packet with no free
// descriptor is dropped and logged.
//
// Clearing a ring's valid bit, like a host-interface reset, puts both of its
// indexes back to 0. Both transfers complete when software writes the
// producer index, so a client never waits a poll interval for the bench.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "benchsim/hostif/HostInterfaceRegisters.h"
#include "benchsim/hostif/RingDescriptorFormat.h"
#include "benchsim/hostif/RingPeer.h"

class HostInterface;

namespace hostif {

class RingEngines
{
public:
    explicit RingEngines(HostInterface& hostInterface);
    RingEngines(const RingEngines&) = delete;
    RingEngines& operator=(const RingEngines&) = delete;

    // Null: transmitted frames go nowhere.
    void setPeer(RingPeer* peer);
    // Software wrote one of the ring's registers.
    void touched(RingDirection direction, std::uint32_t ring);
    // Delivers a packet to a receive ring; false when it was dropped.
    bool receive(std::uint32_t ring, const TransportPacket& packet);
    // Delivers a whole frame, as a path brings it back: one entry with its
    // SOF and EOF PDFs, in raw and frame mode alike.
    bool receiveFrame(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                      std::uint8_t eofPdf);
    // Lets the peer deliver what is due before software looks.
    void catchUp();
    // Descriptors of a receive ring the engine may still fill before software
    // reads (0 for a ring that does not take packets).
    std::uint32_t freeDescriptors(std::uint32_t ring) const;

private:
    struct RingGeometry {
        std::uint64_t base = 0;
        std::uint32_t count = 0;
        std::uint32_t bufferSize = 0;
        std::uint32_t control = 0;
    };
    struct RxState {
        bool valid = false;
        bool frameOpen = false;
        std::uint8_t sofPdf = 0;
        std::vector<std::uint8_t> frame;
    };

    RingGeometry geometry(RingDirection direction, std::uint32_t ring) const;
    // A receive ring that takes packets: it exists and is enabled (else the
    // packet is dropped and logged). These take the lock's holder's word for it.
    bool accepting(std::uint32_t ring);
    std::vector<TransmitFrame> consume(std::uint32_t ring);
    bool fill(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf, std::uint8_t eofPdf);
    bool readDescriptor(std::uint64_t address, RingDescriptor& descriptor) const;
    void writeControlWord(std::uint64_t address, std::uint32_t control);
    void dropped(std::uint32_t ring, const char* why);

    HostInterface& m_Hi;
    mutable std::mutex m_Mutex;
    RingPeer* m_Peer = nullptr;
    std::vector<bool> m_TxValid;
    std::vector<RxState> m_Rx;
};

} // namespace hostif
