// Frame mode, padding, the frame CRC and E2E flow control of the host
// interface's ring engines, with a peer that turns every frame straight back
// into packets for the receive ring of the same number.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "RingClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/E2eRecords.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace hostif;

// PDFs of a frame's start and end. As mask bits in `FrameRing` they become 0x0002 and 0x2000.
constexpr std::uint8_t kSof = 1;
constexpr std::uint8_t kEof = 0xD;

// Bytes count up from 0 and wrap after 255, so 300 bytes end in 43. A changed or missing byte
// therefore shows when the received data is compared with a fresh `Counting` of the expected size.
std::vector<std::uint8_t> Counting(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// What a path does: the frame's packets, as they leave the transmit ring, arrive on the receive ring.
class TurnRoundPeer : public RingPeer
{
public:
    // Keeps a reference, so the peer must be gone before the host interface it was made from.
    explicit TurnRoundPeer(HostInterface& hostInterface) : m_Hi(hostInterface) {}
    // This has run by the time `client.transmit` returns, which is why the tests look at `frames`
    // and the received data without waiting. The answer of `receive` is not used, so a packet the
    // ring cannot take is simply lost; the E2E cases count on that.
    void transmitted(const TransmitFrame& frame) override
    {
        ++frames;
        // `packet` is a copy: the flipped byte changes what arrives, while the frame and the CRC
        // already computed for it stay as sent. That mismatch is what the receive side has to
        // notice.
        for (TransportPacket packet : CutFrame(frame)) {
            // Byte 1 is the one flipped, so the packet needs at least two bytes. A 1 there becomes
            // 0xFE. The flag clears itself, so each request damages one packet.
            if (corruptNext && packet.bytes.size() > 1) {
                packet.bytes[1] ^= 0xFF;
                corruptNext = false;
            }
            m_Hi.rings().receive(frame.ring, packet);
        }
    }
    void catchUp() override {}
    void endToEnd(const E2eRecord& record) override { e2e.push_back(record); }
    unsigned frames = 0;
    bool corruptNext = false;
    // Grows for as long as the peer lives and is not cleared between steps, so counts taken from
    // it run from the last `Build`.
    std::vector<E2eRecord> e2e;

private:
    HostInterface& m_Hi;
};

//   [Host] host interface, 12 rings; ring 1 turned straight round
class HostInterfaceFrames : public ::testing::Test
{
protected:
    // Makes a new bench, with one planted fault or none, and may be called many times in a test.
    // Each call replaces `m_Hi` and the peer, so a `RingClient` has to be made after it, and one
    // made before must not be used any more.
    void Build(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{});
        if (fault)
            builder.fault(fault);
        // The peer refers to the old host interface, so it goes before the assignment below
        // destroys that bench.
        m_Peer.reset();
        m_Bench = std::make_unique<Bench>(builder);
        m_Hi = m_Bench->find<HostInterface>();
        m_Peer = std::make_unique<TurnRoundPeer>(*m_Hi);
        m_Hi->rings().setPeer(m_Peer.get());
    }
    // Ring 1 in frame mode in both directions, unless a test changes the result. One descriptor
    // stays unused to tell a full ring from an empty one, so a `count` of 8 takes 7 buffers and a
    // `count` of 4 takes 3.
    RingSetup FrameRing(std::uint32_t count = 8, std::uint32_t bufferSize = 4096) const
    {
        RingSetup setup;
        setup.ring = 1;
        setup.count = count;
        setup.bufferSize = bufferSize;
        setup.raw = false;
        setup.txRaw = false;
        setup.sofMask = 1u << kSof;
        setup.eofMask = 1u << kEof;
        return setup;
    }
    // The frame cut over `pieces` descriptors, PDFs as software writes them.
    static void SendFrame(RingClient& client, const std::vector<std::uint8_t>& frame, unsigned pieces)
    {
        // `pieces` must not be 0, as it divides. The last piece takes the remainder: 10 bytes over
        // 3 descriptors go as 3, 3 and 4.
        const std::size_t base = frame.size() / pieces;
        for (unsigned k = 0; k < pieces; ++k) {
            const std::size_t size = k + 1 == pieces ? frame.size() - base * k : base;
            const std::vector<std::uint8_t> piece(frame.begin() + base * k, frame.begin() + base * k + size);
            // The first piece carries the SOF PDF and the last the EOF PDF; those between carry 0
            // in both. With one piece the same descriptor carries both.
            client.transmit(piece, k == 0 ? kSof : 0, k + 1 == pieces ? kEof : 0,
                            DESC_REQUEST_STATUS | DESC_INTERRUPT_ENABLE);
        }
    }
    // Copies the records of one kind, in the order they came, since the last `Build`.
    std::vector<E2eRecord> Records(E2eRecordKind kind) const
    {
        std::vector<E2eRecord> out;
        for (const E2eRecord& record : m_Peer->e2e)
            if (record.kind == kind)
                out.push_back(record);
        return out;
    }

    // Declared ahead of the peer, so it is destroyed after it at the end of a test.
    std::unique_ptr<Bench> m_Bench;
    HostInterface* m_Hi = nullptr;
    std::unique_ptr<TurnRoundPeer> m_Peer;
};

TEST(FrameCut, CutsFrameAndCrcIntoPaddedPacketsOfAtMost256Bytes)
{
    struct Case {
        std::size_t size;
        std::size_t packets;
        std::uint8_t lastPadding;
    };
    // The 4 CRC bytes count towards the packet size. 252 + 4 fills one packet of 256 exactly; 253
    // + 4 = 257 leaves one byte for a second packet, padded by 3. 4096 + 4 = 4100 gives 16 full
    // packets and a last one of 4 bytes that holds nothing but the CRC.
    const Case cases[] = {{1, 1, 3}, {50, 1, 2}, {51, 1, 1}, {52, 1, 0}, {252, 1, 0}, {253, 2, 3}, {4096, 17, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TransmitFrame frame{1, Counting(c.size), kSof, kEof, true, 0};
        // `CutFrame` sends the CRC it finds in the frame, so it has to be filled in before the
        // cut.
        frame.crc = FrameCrc(frame.bytes);
        const std::vector<TransportPacket> packets = CutFrame(frame);
        ASSERT_EQ(packets.size(), c.packets);
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // `Payload` leaves out the padding, while `bytes` still holds it. For a frame of 50
            // bytes the payload is 54 and `bytes` is 56.
            const std::span<const std::uint8_t> payload = Payload(packets[i]);
            EXPECT_LE(payload.size(), kMaxPacketPayload);
            EXPECT_EQ(packets[i].bytes.size() % 4, 0u) << "padded to a dword";
            const bool first = i == 0, last = i + 1 == packets.size();
            // The end wins over the start: a frame that fits one packet carries the EOF PDF and
            // its SOF PDF is not sent.
            EXPECT_EQ(packets[i].pdf, last ? kEof : first ? kSof : 0) << i;
            joined.insert(joined.end(), payload.begin(), payload.end());
        }
        EXPECT_EQ(packets.back().padding, c.lastPadding) << "padding after the CRC";
        ASSERT_EQ(joined.size(), c.size + kFrameCrcSize);
        EXPECT_EQ(std::vector<std::uint8_t>(joined.begin(), joined.begin() + c.size), frame.bytes);
        // The CRC follows the last data byte directly, low byte first, and may itself be split
        // over two packets, as with 253 bytes. That is why it is read from the joined payloads.
        EXPECT_EQ(byteorder::GetLe<std::uint32_t>(joined.data() + c.size), frame.crc);
    }
    // With `false` no CRC is added, so 5 bytes stay 5 bytes of payload.
    const std::vector<TransportPacket> raw = CutFrame(TransmitFrame{1, Counting(5), kSof, kEof, false, 0});
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].pdf, kEof) << "a raw packet carries the descriptor's EOF PDF";
    EXPECT_EQ(Payload(raw[0]).size(), 5u);
}

TEST_F(HostInterfaceFrames, AFrameOverOneTwoOrFourDescriptorsArrivesInOneDescriptor)
{
    Build();
    for (const unsigned pieces : {1u, 2u, 4u}) {
        SCOPED_TRACE(pieces);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        // 4096 bytes fill the receive buffer exactly. The CRC travels with the frame but is not
        // put in the buffer; its 4 bytes would otherwise set the overflow flag checked below.
        const std::vector<std::uint8_t> frame = Counting(4096);
        SendFrame(client, frame, pieces);
        const std::vector<RingClient::Received> got = client.receive();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, frame);
        EXPECT_EQ(fields::Get(got[0].descriptor.control, DESC_DATA_LENGTH_MASK), 0u) << "4096 is written as 0";
        EXPECT_EQ(got[0].descriptor.sofPdf(), kSof);
        EXPECT_EQ(got[0].descriptor.eofPdf(), kEof);
        EXPECT_FALSE(got[0].descriptor.flag(DESC_CRC_ERROR));
        EXPECT_FALSE(got[0].descriptor.flag(DESC_BUFFER_OVERFLOW));
        for (unsigned k = 0; k < pieces; ++k)
            EXPECT_TRUE(client.txDescriptor(k).flag(DESC_DONE)) << k;
        // All passes share one bench, so ring 1 is disabled in both directions before the next
        // client sets it up again.
        client.disableTx();
        client.disableRx();
    }
}

TEST_F(HostInterfaceFrames, AFrameWaitsForItsLastDescriptor)
{
    Build();
    RingClient client(*m_Hi, FrameRing());
    client.enable();
    // No EOF PDF, so the engine holds the piece back and does not yet write its descriptor back as
    // done. The second piece brings the EOF and releases both as one frame.
    client.transmit(Counting(100), kSof, 0);
    EXPECT_EQ(m_Peer->frames, 0u) << "the frame is not whole yet";
    EXPECT_FALSE(client.txDescriptor(0).flag(DESC_DONE));
    client.transmit(Counting(100), 0, kEof);
    EXPECT_EQ(m_Peer->frames, 1u);
    ASSERT_EQ(client.receive().size(), 1u);
}

TEST_F(HostInterfaceFrames, FramesPastAWholeDwordComeBackWhole)
{
    struct Case {
        const char* fault;
        std::size_t cut; // bytes lost from a 53-byte frame
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"host_interface.frame.tail_lost", 1}}) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        Build(c.fault);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        for (const std::size_t size : {53u, 50u, 51u, 52u}) {
            SendFrame(client, Counting(size), 1);
            const std::vector<RingClient::Received> got = client.receive();
            ASSERT_EQ(got.size(), 1u) << size;
            // The fault drops what lies past the last whole dword: 53 becomes 52, 50 and 51 become
            // 48, and 52 stays whole. The CRC flag stays clear in each case, so the loss can be
            // seen in the received bytes alone.
            const std::size_t expected = c.fault ? size / 4 * 4 : size;
            EXPECT_EQ(got[0].bytes, Counting(expected)) << size;
            EXPECT_FALSE(got[0].descriptor.flag(DESC_CRC_ERROR)) << size;
        }
    }
}

TEST_F(HostInterfaceFrames, ABadCrcIsFlaggedAndTheFrameStillDelivered)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.rx.crc_not_flagged"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(fault);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        // Must be set before sending, because the frame is turned round during the transmit. 600 +
        // 4 bytes make three packets, and the first of them is damaged.
        m_Peer->corruptNext = true;
        SendFrame(client, Counting(600), 1);
        const std::vector<RingClient::Received> got = client.receive();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes.size(), 600u);
        // The length is right with and without the fault; the flag alone tells software that the
        // data is bad.
        EXPECT_EQ(got[0].descriptor.flag(DESC_CRC_ERROR), fault == nullptr);
    }
}

TEST_F(HostInterfaceFrames, AFrameLongerThanTheBufferSetsBufferOverflow)
{
    Build();
    RingClient client(*m_Hi, FrameRing(8, 256));
    client.enable();
    // Two descriptors of 150 bytes make one frame of 300. The receive side keeps the 256 bytes
    // that fit its buffer and flags the rest as overflow instead of going on in a second
    // descriptor.
    SendFrame(client, Counting(300), 2);
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), 256u);
    EXPECT_TRUE(got[0].descriptor.flag(DESC_BUFFER_OVERFLOW));
}

TEST_F(HostInterfaceFrames, WithoutReassemblyEveryPacketTakesADescriptor)
{
    Build("host_interface.frame.not_reassembled");
    // 4000 + 4 bytes make 16 packets, and here each needs its own descriptor, more than the 7 free
    // ones of the default ring.
    RingClient client(*m_Hi, FrameRing(32));
    client.enable();
    SendFrame(client, Counting(4000), 1);
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 16u);
    // 15 packets of 256 take 3840 bytes; the last brings 164, of which 4 are the CRC, so 160
    // remain.
    EXPECT_EQ(got.back().bytes.size(), 4000u - 15 * kMaxPacketPayload) << "the CRC taken off";
    EXPECT_EQ(got.back().descriptor.sofPdf(), 0);
    EXPECT_EQ(got.back().descriptor.eofPdf(), kEof);
}

TEST_F(HostInterfaceFrames, E2eFlowControlHoldsWhatTheReceiveRingCannotTake)
{
    struct Case {
        const char* fault;
        bool raw;
        unsigned sent;      // before software drains
        unsigned firstWave; // arrive before software drains
        std::size_t total;  // arrive in all
        std::size_t grants;
        std::size_t syncs;
    };
    // A ring of 4 descriptors has 3 free. Grants: at enable and after each drain. Syncs: one at enable,
    // one after each transfer sent.
    const Case cases[] = {
        {nullptr, true, 3, 3, 5, 3, 6},
        {nullptr, false, 3, 3, 5, 3, 6},
        {"host_interface.e2e.ignored", true, 5, 3, 3, 0, 0},
        // A fourth transfer is credited, finds the ring full and is lost.
        {"host_interface.e2e.over_grant", true, 4, 3, 4, 4, 6},
        // Every transfer goes at once: two find the ring full and are lost.
        {"host_interface.e2e.sends_without_credit", true, 5, 3, 3, 2, 6},
        // Credits as granted, no sync ever.
        {"host_interface.e2e.no_sync", true, 3, 3, 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault ? c.fault : "conforming") + (c.raw ? ", raw" : ", frames"));
        Build(c.fault);
        RingSetup setup = FrameRing(4);
        setup.raw = setup.txRaw = c.raw;
        setup.e2e = true;
        // Ring 1 gives its credits to transmit ring 1, so the client's own sends are the ones held
        // back.
        setup.e2eHopId = 1;
        RingClient client(*m_Hi, setup);
        client.enable();
        for (unsigned i = 0; i < 5; ++i)
            client.transmit(Counting(100), kSof, kEof);
        // In the conforming rows three credits let three of the five go. The first drain frees
        // three descriptors and brings new credits, the two held transfers go, and the second
        // drain collects them: 3 + 2 = 5.
        EXPECT_EQ(m_Peer->frames, c.sent);
        const std::size_t first = client.receive().size();
        EXPECT_EQ(first, c.firstWave);
        const std::size_t second = client.receive().size();
        EXPECT_EQ(first + second, c.total) << "held transfers go once descriptors are free";
        // A drain that takes nothing brings no grant. With the fault that sends without credit,
        // the second drain finds the ring empty, so there are 2 grants, not 3.
        EXPECT_EQ(Records(E2eRecordKind::Grant).size(), c.grants);
        // Counts what was sent, not what arrived: one at enable and five transfers make 6, even
        // where transfers were lost.
        EXPECT_EQ(Records(E2eRecordKind::Sync).size(), c.syncs);
    }
}

// Ring 1 grants its credits to transmit ring 2: once full and owing none it holds back the other
// rings and what comes from outside the host interface (0), never ring 2, whose transfers sent
// without a credit are lost.
TEST_F(HostInterfaceFrames, AFullRingHoldsBackASenderOutsideE2eOnceItOwesNoCredit)
{
    Build();
    RingSetup setup = FrameRing(4);
    setup.e2e = true;
    setup.e2eHopId = 2;
    RingClient client(*m_Hi, setup);
    client.enable();
    for (unsigned i = 0; i < 3; ++i) {
        // The second argument names the sender. Three packets fit the ring of 4, so it must not
        // hold back before any of them.
        EXPECT_FALSE(m_Hi->rings().holdsBack(1, 0));
        EXPECT_TRUE(m_Hi->rings().receive(1, TransportPacket{Counting(8), kEof}));
    }
    EXPECT_TRUE(m_Hi->rings().holdsBack(1, 0));
    EXPECT_TRUE(m_Hi->rings().holdsBack(1, 3));
    EXPECT_FALSE(m_Hi->rings().holdsBack(1, 2)) << "the ring its credits go to";
}

TEST_F(HostInterfaceFrames, ADataRingPostsEachTransferInOneBufferUnlessSpread)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.rx.spreads_over_buffers"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(fault);
        RingSetup setup = FrameRing();
        setup.raw = setup.txRaw = true;
        RingClient client(*m_Hi, setup);
        client.enable();
        client.transmit(Counting(100), kSof, kEof);
        const std::vector<RingClient::Received> got = client.receive();
        ASSERT_EQ(got.size(), fault ? 2u : 1u);
        // The fault cuts the transfer at 64 bytes: 100 goes as 64 and 36. The EOF PDF belongs to
        // the last piece alone, so software can still find the end.
        EXPECT_EQ(got.back().bytes.size(), fault ? 36u : 100u);
        EXPECT_EQ(got.back().descriptor.eofPdf(), kEof);
        if (fault) {
            EXPECT_EQ(got.front().bytes.size(), 64u);
            EXPECT_EQ(got.front().descriptor.eofPdf(), 0) << "the first piece ends no packet";
        }
    }
}

TEST_F(HostInterfaceFrames, PlantedRingFaultsShowWhereTheirChecksLook)
{
    // E2E off: no grants unless the fault gives them.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.e2e.grants_when_off"}) {
        // Each pass builds anew, which also empties the peer's records, so the counts below belong
        // to one fault.
        Build(fault);
        RingSetup setup = FrameRing();
        // The HopID names a ring to grant to, yet on its own it must not start the flow control.
        setup.e2eHopId = 1;
        RingClient client(*m_Hi, setup);
        client.enable();
        EXPECT_EQ(Records(E2eRecordKind::Grant).empty(), fault == nullptr) << (fault ? fault : "conforming");
    }
    // E2E off: a transmit ring sends no credit sync when enabled unless the fault sends it.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.e2e.sync_when_off"}) {
        Build(fault);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        EXPECT_EQ(Records(E2eRecordKind::Sync).size(), fault ? 1u : 0u) << (fault ? fault : "conforming");
    }
    // E2E off: a transfer goes without a credit sync after it unless the fault sends one.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.e2e.sync_after_transfer_when_off"}) {
        Build(fault);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        client.transmit(Counting(16), kSof, kEof);
        // Exactly one with the fault: it adds a sync after the transfer but none at enable, which
        // keeps it apart from the fault before.
        EXPECT_EQ(Records(E2eRecordKind::Sync).size(), fault ? 1u : 0u) << (fault ? fault : "conforming");
    }
    // The last ring sends as the others do; where the engine counts its rings one short, it writes
    // its descriptor back done and nothing leaves.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.tx.last_ring_unsent"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(fault);
        RingSetup setup = FrameRing();
        // Rings count from 0, so with 12 rings this is ring 11.
        setup.ring = m_Hi->ringCount() - 1;
        RingClient client(*m_Hi, setup);
        client.enable();
        client.transmit(Counting(16), kSof, kEof);
        // Done is set with and without the fault, so it proves nothing about sending; the peer's
        // count and the `Sent` records do.
        EXPECT_TRUE(client.txDescriptor(0).flag(DESC_DONE));
        EXPECT_EQ(m_Peer->frames, fault ? 0u : 1u);
        EXPECT_EQ(Records(E2eRecordKind::Sent).size(), fault ? 0u : 1u);
    }
    // A disabled receive ring takes nothing unless the fault lets it.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.rx.accepts_invalid_ring"}) {
        Build(fault);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        client.disableRx();
        // The packet is handed to the ring directly, without a transmit, so the answer depends on
        // the receive side alone.
        EXPECT_EQ(m_Hi->rings().receive(1, TransportPacket{Counting(8), kEof}), fault != nullptr)
            << (fault ? fault : "conforming");
    }
    // Interrupts only where Interrupt Enable asks, and SOF PDFs written back as they were.
    for (const char* fault : {static_cast<const char*>(nullptr), "host_interface.interrupt.ignores_enable",
                              "host_interface.tx.sof_pdf_cleared"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(fault);
        const InterruptBit tx1 = InterruptBitOf(InterruptType::TxRing, 1, m_Hi->ringCount());
        // Lets the interrupt of transmit ring 1 through. While masked, an interrupt raised by the
        // fault would stay pending without being counted, and the fault would not show.
        m_Hi->writeRegister(INTERRUPT_MASK + 4 * tx1.registerIndex, 1u << tx1.bit);
        RingClient client(*m_Hi, FrameRing());
        client.enable();
        client.transmit(Counting(16), kSof, kEof);
        // The null check comes first because a `std::string` cannot be made from a null pointer.
        // The conversion makes the comparison one of text, not of addresses.
        const bool ignores = fault && std::string(fault) == "host_interface.interrupt.ignores_enable";
        const bool cleared = fault && std::string(fault) == "host_interface.tx.sof_pdf_cleared";
        EXPECT_EQ(m_Hi->interruptCount(RingDirection::Tx, 1), ignores ? 1u : 0u);
        EXPECT_EQ(client.txDescriptor(0).sofPdf(), cleared ? 0 : kSof);
    }
}

} // namespace
