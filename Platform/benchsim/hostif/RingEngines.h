#pragma once
// The host interface's ring engines, as the controller side of the rings.
//
// Transmit: when software writes a ring's producer index, the engine takes
// the descriptors from its consumer index up to that producer index. In raw
// mode each descriptor is one packet; in frame mode the descriptors from one
// to the next whose EOF PDF is set make one frame (a frame whose last
// descriptor is not yet posted waits for it), sent with its CRC (FrameCut.h).
// It hands each to the ring peer, sets Descriptor Done where Request Status
// asks for it, raises the ring's interrupt where Interrupt Enable asks for it,
// and advances its consumer index.
//
// Receive: a transport packet for a ring fills the descriptor at the producer
// index when software has left it free (the producer index stops one short of
// the consumer index software writes). In raw mode every packet is one entry
// with its PDF as EOF PDF (SOF PDF 0); in frame mode packets from one whose
// PDF is in the SOF mask to one whose PDF is in the EOF mask (or one such
// packet alone) make one entry, without their padding and CRC, with CRC Error
// set when the CRC does not match. What does not fit the buffer is cut and
// Buffer Overflow is set; a packet with no free descriptor is dropped and
// logged.
//
// E2E flow control: a receive ring with E2E on grants the transmit ring its
// E2E HopID names one credit per descriptor software frees (all it has free
// at enable); a transmit ring with E2E on sends a packet or a frame only
// against a credit and leaves the rest queued until credits come. Grants,
// syncs and sends go into the event log (E2eRecords.h). A credit is room the
// ring has promised: what arrives while credits are outstanding goes into the
// ring, and is lost like any other packet when no descriptor is free after
// all; so is what the transmit ring it grants to sends without a credit. A
// full ring with no credit outstanding holds back its path instead
// (holdsBack): what a sender outside E2E flow control sends waits there.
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

class FaultSwitch;
class HostInterface;

namespace hostif {

// The ring engines' planted faults (each defined beside the behaviour it breaks).
extern const FaultSwitch kE2eIgnored;
extern const FaultSwitch kE2eGrantsWhenOff;
extern const FaultSwitch kE2eOverGrant;
extern const FaultSwitch kE2eNoSync;
extern const FaultSwitch kE2eSyncAfterTransferWhenOff;
extern const FaultSwitch kE2eSendsWithoutCredit;
extern const FaultSwitch kInterruptIgnoresEnable;
extern const FaultSwitch kTxSofPdfCleared;
extern const FaultSwitch kFrameTailLost;
extern const FaultSwitch kFrameNotReassembled;
extern const FaultSwitch kRxCrcNotFlagged;
extern const FaultSwitch kRxAcceptsInvalidRing;
extern const FaultSwitch kRxSpreadsOverBuffers;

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
    // Credits a transmit ring that E2E flow control holds receives.
    std::uint32_t credits(std::uint32_t txRing);
    // Lets the peer deliver what is due before software looks.
    void catchUp();
    // Descriptors of a receive ring the engine may still fill before software
    // reads (0 for a ring that does not take packets).
    std::uint32_t freeDescriptors(std::uint32_t ring) const;
    // A valid receive ring with E2E flow control whose every descriptor waits for software and that
    // owes no credit: what a sender outside its flow control (any but the transmit ring its credits
    // go to; 0 for one outside the host interface) sends to it waits on its path rather than overflow.
    bool holdsBack(std::uint32_t ring, std::uint32_t sender) const;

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
        // Credits granted and not yet used by an arrival.
        std::uint32_t granted = 0;
    };
    struct TxState {
        bool valid = false;
        std::uint32_t credits = 0;
    };
    
    RingGeometry geometry(RingDirection direction, std::uint32_t ring) const;
    // A receive ring that takes packets: it exists and is enabled (else the
    // packet is dropped and logged). These take the lock's holder's word for it.
    bool accepting(std::uint32_t ring);
    std::vector<TransmitFrame> consume(std::uint32_t ring);
    // Frame mode's end of a frame: the entry without its CRC, flagged when the CRC is wrong.
    bool deliverFrame(std::uint32_t ring, std::vector<std::uint8_t> frame, std::uint8_t sofPdf, std::uint8_t eofPdf);
    bool fill(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf, std::uint8_t eofPdf,
              bool crcError = false);
    // One entry in the descriptor at the producer index.
    bool fillDescriptor(std::uint32_t ring, std::span<const std::uint8_t> bytes, std::uint8_t sofPdf,
                        std::uint8_t eofPdf, bool crcError);
    // A receive ring with E2E on grants credits for the descriptors software freed; the
    // frames the credits release come back to be handed to the peer.
    void grantCredits(std::uint32_t ring, std::vector<TransmitFrame>& released);
    // The transmit ring a receive ring's E2E credits go to (its E2E HopID).
    std::uint32_t e2eTransmitRing(std::uint32_t ring, const RingGeometry& g) const;
    bool interruptWanted(const RingDescriptor& descriptor) const;
    bool keepsTakingWhenDisabled(std::uint32_t ring) const;
    bool readDescriptor(std::uint64_t address, RingDescriptor& descriptor) const;
    void writeControlWord(std::uint64_t address, std::uint32_t control);
    void dropped(std::uint32_t ring, const char* why);

    HostInterface& m_Hi;
    mutable std::mutex m_Mutex;
    RingPeer* m_Peer = nullptr;
    // End-to-end records made under the lock, for the peer once it is released.
    std::vector<E2eRecord> m_E2eRecords;
    std::vector<TxState> m_Tx;
    std::vector<RxState> m_Rx;
};

} // namespace hostif
