#include "HostInterfaceBench.h"

#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/RingEngines.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ByteOrder.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"

#include <cstdio>
#include <functional>

namespace {

using Record = RingManager::PacketRecord;
using Pairs = std::vector<std::unique_ptr<ITrafficPair const>>;
using Bytes = std::vector<std::uint8_t>;

// The far end of the host interface: keeps every frame a transmit ring sends
// and, while looping, hands it back to the receive ring of the same number as
// one transport packet with the frame's EOF PDF. When it carries frames, the
// packet that ends one (EOF PDF 14) carries the frame CRC after its data.
class LoopbackPeer : public hostif::RingPeer
{
public:
    explicit LoopbackPeer(hostif::RingEngines& rings) : m_rings(rings) {}
    void transmitted(hostif::TransmitFrame const& frame) override
    {
        m_sent.push_back(frame);
        if (!m_loop)
            return;
        hostif::TransportPacket packet{frame.bytes, frame.eofPdf};
        if (frame.sofPdf == kFrameStartPdf)
            m_frame.clear();
        m_frame.insert(m_frame.end(), frame.bytes.begin(), frame.bytes.end());
        if (m_framed && frame.eofPdf == kFrameEndPdf) {
            packet.bytes.resize(frame.bytes.size() + hostif::kFrameCrcSize);
            byteorder::PutLe(packet.bytes.data() + frame.bytes.size(), hostif::FrameCrc(m_frame));
        }
        m_rings.receive(frame.ring, packet);
    }
    void catchUp() override {}
    void endToEnd(const hostif::E2eRecord&) override {}

    std::vector<hostif::TransmitFrame> m_sent;
    bool m_loop = true;
    bool m_framed = false;

private:
    static constexpr std::uint8_t kFrameStartPdf = 1;
    static constexpr std::uint8_t kFrameEndPdf = 14;
    hostif::RingEngines& m_rings;
    std::vector<std::uint8_t> m_frame;
};

// One piece to send: the packet's bytes and its transmit descriptor's.
struct Piece
{
    Bytes packet;
    Bytes descriptor;

    // Points into the piece, which must outlive the record.
    Record record() const&
    {
        const std::uint8_t offset = descriptor.size() > 11 ? descriptor[11] : 0;
        return {BufferedTrafficPair{packet.data(), std::uint32_t(packet.size()), offset, descriptor.data(),
                                    std::uint32_t(descriptor.size())},
                {}};
    }
    Record record() const&& = delete;
};

Piece MakePiece(Bytes packet, EUSB4ControlProtocol sof, EUSB4ControlProtocol eof, unsigned char offset = 0)
{
    const TransmitDescriptor descriptor(static_cast<unsigned short>(packet.size()), sof, eof, false, true, true,
                                        offset);
    return {std::move(packet), ImageOf(descriptor)};
}

Bytes Pattern(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = std::uint8_t(seed + 7 * i);
    return bytes;
}

Bytes ReadRequestBytes(unsigned short address)
{
    return ImageOf(ConfigPacketReadRequest(RouteString(), address, 1, 0, USB4_ADAPTER_CONFIGURATION_SPACE, 0));
}

Bytes ReadResponseBytes(unsigned int value)
{
    const RouteString fromRouter(0, 0, 0, 0, 0, 0, 0, true);
    return ImageOf(ConfigPacketReadResponse(fromRouter, 0x10, 1, 0, USB4_ADAPTER_CONFIGURATION_SPACE, 0, &value));
}

Pairs Take(custom_unique_ptr<std::vector<ITrafficPair const*>> received)
{
    Pairs pairs;
    for (ITrafficPair const* pair : *received)
        pairs.emplace_back(pair);
    received->clear();
    return pairs;
}

Bytes PayloadOf(ITrafficPair const& pair)
{
    IUSB4Packet const* packet = pair.GetPacket();
    auto const* bytes = static_cast<std::uint8_t const*>(packet->ObjectBuffer());
    return Bytes(bytes, bytes + packet->ObjectLength());
}

Bytes PayloadOf(Record const& record)
{
    return Bytes(record.first.m_packetBuffer, record.first.m_packetBuffer + record.first.m_packetLength);
}

std::uint32_t ControlWord(RingManager::DescriptorBytes const& descriptor) { return byteorder::GetLe<std::uint32_t>(descriptor.data() + 8); }

class RingTest : public HostInterfaceTest
{
protected:
    RingTest()
    {
        Open();
        m_hi.rings().setPeer(&m_peer);
    }
    ~RingTest() override
    {
        m_hi.rings().setPeer(nullptr);
        RingManager::SetDefaultTimeout();
        CAppState::IndexVerbose(false);
    }

    // The HAL's geometry: 256-byte buffers on ring 0, 4096 on the others.
    static unsigned short BufferSizeOf(unsigned short ring) { return ring == 0 ? 256 : 4096; }

    std::unique_ptr<RXRingManager> Rx(unsigned short ring, RingManager::EPathMode mode = RingManager::RAW_MODE,
                                      unsigned char offset = 0)
    {
        auto rx = std::make_unique<RXRingManager>(ring, 32, BufferSizeOf(ring), mode, false, ring == 0 ? 0 : 1,
                                                  ring == 0 ? 0 : 0x0002, ring == 0 ? 0 : 0x4000, m_access, true,
                                                  offset, 0, 0, 0, m_mng);
        if (ring != 0)
            rx->RxRingEnableFlow();
        return rx;
    }

    std::unique_ptr<TXRingManager> Tx(unsigned short ring)
    {
        auto tx = std::make_unique<TXRingManager>(ring, 32, BufferSizeOf(ring), RingManager::RAW_MODE, false,
                                                  m_access, m_mng);
        if (ring != 0)
            tx->TxRingEnableFlow();
        return tx;
    }

    std::uint32_t RxIndex(unsigned short ring) { return m_hi.peekRegister(hi_regs::RX_RING_INDEX + 16 * ring); }
    std::uint32_t TxIndex(unsigned short ring) { return m_hi.peekRegister(hi_regs::TX_RING_INDEX + 16 * ring); }
    static std::uint32_t Index(std::uint32_t consumer, std::uint32_t producer) { return consumer | (producer << 16); }

    RingManager::DescriptorBytes DescriptorInDma(RingManager const& ring, unsigned short i)
    {
        RingManager::DescriptorBytes bytes{};
        EXPECT_TRUE(m_hi.dma().readPhysical(ring.DescriptorRingAddress() + 16 * i, bytes));
        return bytes;
    }

    // Plays the controller: what a receive engine would leave in descriptor i.
    void FillByHand(RingManager const& ring, unsigned short i, std::uint32_t control)
    {
        RingManager::DescriptorBytes bytes = DescriptorInDma(ring, i);
        byteorder::PutLe<std::uint32_t>(bytes.data() + 8, control);
        ASSERT_TRUE(m_hi.dma().writePhysical(ring.DescriptorRingAddress() + 16 * i, bytes));
    }

    bool Deliver(unsigned short ring, Bytes bytes, std::uint8_t pdf) { return m_hi.rings().receive(ring, {bytes, pdf}); }

    void Send(TXRingManager& tx, Piece const& piece)
    {
        Record record = piece.record();
        ASSERT_EQ(tx.TxPacket(record), 1) << RingManager::PacketErrorString(record.second.m_error);
    }

    LoopbackPeer m_peer{m_hi.rings()};
};

//   [Host] ring 0 looped back to itself

TEST_F(RingTest, EnablingPostsEveryDescriptorAndLeavesTheReceiveRingEmpty)
{
    auto rx = Rx(0);
    auto tx = Tx(0);
    EXPECT_EQ(RxIndex(0), Index(31, 0));
    EXPECT_TRUE(rx->IsEmpty());
    EXPECT_EQ(m_hi.peekRegister(hi_regs::RX_RING_SIZE), 32u | (256u << 16));
    EXPECT_EQ(m_hi.peekRegister(hi_regs::RX_RING_CONTROL), 0xC0000000u) << "valid, raw";
    EXPECT_EQ(m_hi.peekRegister(hi_regs::TX_RING_SIZE), 32u);
    EXPECT_EQ(m_hi.peekRegister(hi_regs::TX_RING_CONTROL), 0xC0000000u);
    for (unsigned short i = 0; i < 32; ++i) {
        const auto posted = DescriptorInDma(*rx, i);
        EXPECT_EQ(byteorder::GetLe<std::uint32_t>(posted.data()) | (std::uint64_t(byteorder::GetLe<std::uint32_t>(posted.data() + 4)) << 32),
                  rx->BufferAddress(i));
        EXPECT_EQ(ControlWord(posted), 0x00C00000u) << "interrupt enable and request status";
        EXPECT_EQ(ControlWord(DescriptorInDma(*tx, i)), 0x00C00000u);
    }
}

TEST_F(RingTest, APacketGoesOutAndComesBack)
{
    auto rx = Rx(0);
    auto tx = Tx(0);
    const Bytes request = ReadRequestBytes(0x123);
    Send(*tx, MakePiece(request, PDF_READ, PDF_READ));
    ASSERT_EQ(m_peer.m_sent.size(), 1u);
    EXPECT_EQ(m_peer.m_sent[0].bytes, request);
    EXPECT_EQ(m_peer.m_sent[0].eofPdf, PDF_READ);
    EXPECT_EQ(TxIndex(0), Index(1, 1));
    EXPECT_NE(ring_descriptor::DescriptorDone.Get(ControlWord(tx->LatestUsedDescriptor())), 0u);

    EXPECT_FALSE(rx->IsEmpty());
    Record received{};
    ASSERT_EQ(rx->RxPacket(received), 1);
    EXPECT_EQ(received.second.m_error, PACKET_ERROR_NONE);
    EXPECT_EQ(PayloadOf(received), request);
    EXPECT_EQ(received.first.m_descriptorLength, 16u);
    EXPECT_EQ(RxIndex(0), Index(0, 1));
    EXPECT_EQ(rx->LastProducerIndex(), 1);
    EXPECT_TRUE(rx->IsEmpty());
}

TEST_F(RingTest, ConsumingTakesAndRearmsWhereLookingLeavesTheRingAlone)
{
    auto rx = Rx(1);
    auto tx = Tx(1);
    for (std::uint8_t seed = 1; seed <= 3; ++seed)
        Send(*tx, MakePiece(Pattern(100, seed), PDF_NONE, EUSB4ControlProtocol(14)));

    for (int look = 0; look < 2; ++look) {
        const Pairs looked = Take(rx->GetReceivedData(true));
        ASSERT_EQ(looked.size(), 3u);
        for (std::uint8_t k = 0; k < 3; ++k)
            EXPECT_EQ(PayloadOf(*looked[k]), Pattern(100, std::uint8_t(k + 1)));
        EXPECT_EQ(RxIndex(1), Index(31, 3));
        EXPECT_EQ(rx->LastProducerIndex(), 0);
    }

    const Pairs taken = Take(rx->GetReceivedData(false));
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(PayloadOf(*taken[2]), Pattern(100, 3));
    EXPECT_EQ(RxIndex(1), Index(2, 3));
    EXPECT_EQ(rx->LastProducerIndex(), 3);
    for (unsigned short i = 0; i < 3; ++i)
        EXPECT_EQ(ControlWord(DescriptorInDma(*rx, i)), 0x00C00000u) << "re-armed, done clear";
    EXPECT_TRUE(Take(rx->GetReceivedData(false)).empty());
}

TEST_F(RingTest, IndexesWrapAroundTheRing)
{
    auto rx = Rx(1);
    auto tx = Tx(1);
    std::uint8_t seed = 0;
    for (int k = 0; k < 30; ++k) {
        Send(*tx, MakePiece(Pattern(64, ++seed), PDF_NONE, EUSB4ControlProtocol(14)));
        Record record{};
        ASSERT_EQ(rx->RxPacket(record), 1);
        EXPECT_EQ(PayloadOf(record), Pattern(64, seed));
    }
    ASSERT_EQ(rx->LastProducerIndex(), 30);
    for (int k = 0; k < 4; ++k)
        Send(*tx, MakePiece(Pattern(64, std::uint8_t(seed + 1 + k)), PDF_NONE, EUSB4ControlProtocol(14)));
    EXPECT_EQ(TxIndex(1), Index(2, 2));
    EXPECT_EQ(RxIndex(1) >> 16, 2u);

    // Descriptors 30, 31, 0 and 1.
    const Pairs taken = Take(rx->GetReceivedData(false));
    ASSERT_EQ(taken.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(PayloadOf(*taken[k]), Pattern(64, std::uint8_t(seed + 1 + k)));
    EXPECT_EQ(rx->LastProducerIndex(), 2);
    EXPECT_EQ(RxIndex(1), Index(1, 2));
}

TEST_F(RingTest, TheCompletionCheckFollowsTheProducerAcrossTheWrap)
{
    auto tx = Tx(1);
    for (std::uint8_t k = 0; k < 32; ++k)
        Send(*tx, MakePiece(Pattern(8, k), PDF_NONE, EUSB4ControlProtocol(14)));
    EXPECT_EQ(TxIndex(1), Index(0, 0));
    const auto& last = tx->LatestUsedDescriptor();
    EXPECT_EQ(byteorder::GetLe<std::uint32_t>(last.data()), std::uint32_t(tx->BufferAddress(31))) << "descriptor 31";
}

TEST_F(RingTest, ALengthOfZeroMeans4096)
{
    auto rx = Rx(1);
    auto tx = Tx(1);
    const Bytes full = Pattern(4096, 9);
    const Piece piece = MakePiece(full, PDF_NONE, EUSB4ControlProtocol(14));
    EXPECT_EQ(ring_descriptor::DataLength.Get(byteorder::GetLe<std::uint32_t>(piece.descriptor.data() + 8)), 0u);
    Send(*tx, piece);
    ASSERT_EQ(m_peer.m_sent.size(), 1u);
    EXPECT_EQ(m_peer.m_sent[0].bytes, full);
    Record record{};
    ASSERT_EQ(rx->RxPacket(record), 1);
    EXPECT_EQ(PayloadOf(record), full);
}

TEST_F(RingTest, AReceivedLengthOfZeroIsCutToTheBuffer)
{
    auto rx = Rx(0);
    FillByHand(*rx, 0, ring_descriptor::DescriptorDone.Mask() | (PDF_READ << 12));
    m_hi.setControllerIndex(hostif::RingDirection::Rx, 0, 1);
    Record record{};
    ASSERT_EQ(rx->RxPacket(record), 1);
    EXPECT_EQ(record.first.m_packetLength, 256u);
}

TEST_F(RingTest, AFullReceiveRingDropsWhatDoesNotFitAndALongPacketOverflows)
{
    auto rx = Rx(1);
    int accepted = 0;
    for (std::uint8_t k = 0; k < 33; ++k)
        accepted += Deliver(1, Pattern(32, k), 14) ? 1 : 0;
    EXPECT_EQ(accepted, 31) << "one descriptor is always software's";
    EXPECT_EQ(Take(rx->GetReceivedData(false)).size(), 31u);
    EXPECT_TRUE(Deliver(1, Pattern(32, 40), 14)) << "room again once taken";
    EXPECT_EQ(Take(rx->GetReceivedData(false)).size(), 1u);

    auto rx0 = Rx(0);
    Bytes longResponse = ReadResponseBytes(7);
    longResponse.resize(300, 0xAB);
    ASSERT_TRUE(Deliver(0, longResponse, PDF_READ));
    const Pairs pairs = Take(rx0->GetReceivedData(false));
    ASSERT_EQ(pairs.size(), 1u);
    auto const* descriptor = dynamic_cast<ReceiveDescriptor const*>(pairs[0]->GetDescriptor());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->BufferOverflow());
    EXPECT_EQ(descriptor->DataLength(), 256u);
}

TEST_F(RingTest, ClearingTheValidBitResetsTheIndexes)
{
    auto rx = Rx(1);
    auto tx = Tx(1);
    for (std::uint8_t k = 0; k < 3; ++k)
        Send(*tx, MakePiece(Pattern(16, k), PDF_NONE, EUSB4ControlProtocol(14)));
    EXPECT_EQ(Take(rx->GetReceivedData(false)).size(), 3u);
    EXPECT_EQ(RxIndex(1), Index(2, 3));
    EXPECT_EQ(TxIndex(1), Index(3, 3));

    rx->RxRingDisableFlow();
    tx->TxRingDisableFlow();
    EXPECT_EQ(RxIndex(1), 0u);
    EXPECT_EQ(TxIndex(1), 0u);
    EXPECT_FALSE(Deliver(1, Pattern(16, 9), 14)) << "a disabled ring takes nothing";

    rx->RxRingEnableFlow();
    tx->TxRingEnableFlow();
    EXPECT_EQ(RxIndex(1), Index(31, 0));
    EXPECT_EQ(rx->LastProducerIndex(), 0);
    Send(*tx, MakePiece(Pattern(16, 20), PDF_NONE, EUSB4ControlProtocol(14)));
    const Pairs again = Take(rx->GetReceivedData(false));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(PayloadOf(*again[0]), Pattern(16, 20));
}

TEST_F(RingTest, FrameModeGathersAFrameWhereRawModeKeepsEachPacket)
{
    struct Case
    {
        const char* name;
        RingManager::EPathMode mode;
        std::size_t entries;
    };
    const Case cases[] = {{"raw", RingManager::RAW_MODE, 3}, {"frame", RingManager::FRAME_MODE, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.m_framed = c.mode == RingManager::FRAME_MODE;
        auto rx = Rx(1, c.mode);
        auto tx = Tx(1);
        // SOF PDF 1 starts a frame, EOF PDF 14 ends it; the loop carries each piece's EOF PDF.
        std::vector<Piece> pieces{MakePiece(Pattern(40, 1), EUSB4ControlProtocol(1), EUSB4ControlProtocol(1)),
                                  MakePiece(Pattern(40, 2), PDF_NONE, EUSB4ControlProtocol(2)),
                                  MakePiece(Pattern(40, 3), PDF_NONE, EUSB4ControlProtocol(14))};
        std::vector<Record> records;
        for (Piece const& piece : pieces)
            records.push_back(piece.record());
        EXPECT_EQ(tx->TxFrame(records), 3u);
        EXPECT_EQ(records[0].second.m_error, PACKET_ERROR_NONE);

        const Pairs entries = Take(rx->GetReceivedData(false));
        ASSERT_EQ(entries.size(), c.entries);
        if (c.mode == RingManager::FRAME_MODE) {
            Bytes whole = Pattern(40, 1);
            for (std::uint8_t seed : {2, 3}) {
                const Bytes part = Pattern(40, seed);
                whole.insert(whole.end(), part.begin(), part.end());
            }
            EXPECT_EQ(PayloadOf(*entries[0]), whole);
            EXPECT_EQ(entries[0]->GetDescriptor()->SOFPDF(), 1);
            EXPECT_EQ(entries[0]->GetDescriptor()->EOFPDF(), 14);
        } else {
            EXPECT_EQ(PayloadOf(*entries[1]), Pattern(40, 2));
            EXPECT_EQ(entries[1]->GetDescriptor()->EOFPDF(), 2);
        }
    }
}

// What the bench can leave undone, and what the ring reports for it.
TEST_F(RingTest, WaitsEndAtTheTimeOut)
{
    RingManager::SetTimeout(5);
    auto rx = Rx(1);
    auto tx = Tx(1);

    Record nothing{};
    EXPECT_EQ(rx->RxPacket(nothing), 0);
    EXPECT_EQ(nothing.second.m_error, PACKET_ERROR_TIMEOUT);
    EXPECT_EQ(RxIndex(1), Index(31, 0));
    EXPECT_EQ(rx->LastProducerIndex(), 0);

    // A producer index the controller moved without filling the descriptor.
    m_hi.setControllerIndex(hostif::RingDirection::Rx, 1, 2);
    EXPECT_TRUE(Take(rx->GetReceivedData(false)).empty());
    EXPECT_EQ(RxIndex(1), Index(31, 2)) << "nothing taken, nothing consumed";

    // A transmit ring the controller does not run.
    tx->TxRingDisableFlow();
    const Piece small = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    Record unsent = small.record();
    EXPECT_EQ(tx->TxPacket(unsent), 0);
    EXPECT_EQ(unsent.second.m_error, PACKET_ERROR_TIMEOUT);
    EXPECT_EQ(TxIndex(1), Index(0, 1)) << "the descriptor stays posted";

    std::vector<Piece> pieces(4, MakePiece(Pattern(8, 2), PDF_NONE, EUSB4ControlProtocol(14)));
    std::vector<Record> records;
    for (Piece const& piece : pieces)
        records.push_back(piece.record());
    EXPECT_EQ(tx->TxFrame(records), 0u);
    EXPECT_EQ(records[0].second.m_error, PACKET_ERROR_TIMEOUT);
    EXPECT_EQ(TxIndex(1), Index(0, 5));
}

TEST_F(RingTest, ATimeOutWhileTracingIsAWarning)
{
    RingManager::SetTimeout(5);
    auto rx = Rx(1);
    CAppState::IndexVerbose(true);
    Record nothing{};
    EXPECT_EQ(rx->RxPacket(nothing), 0);
    m_hi.setControllerIndex(hostif::RingDirection::Rx, 1, 1);
    EXPECT_TRUE(Take(rx->GetReceivedData(false)).empty());
    std::vector<std::string> warnings;
    for (LoggedLine const& line : Lines())
        if (line.status == TEST_STATUS_WARNING)
            warnings.push_back(line.text);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning:  Descriptor Done bit is 0 when trying to receive packet in RX Ring 1.  Ring size "
                            "= 32. cons=31 prod=0\n",
                            "Warning:  Descriptor Done bit is 0 when trying to receive all data in RX Ring 1).  Ring "
                            "size = 32. cons=31 prod=1\n"}));
}

TEST_F(RingTest, TransmitRefusals)
{
    auto tx = Tx(1);
    Piece tooLong = MakePiece(Pattern(4090, 1), PDF_NONE, EUSB4ControlProtocol(14), 8);
    Record tooLongRecord = tooLong.record();
    EXPECT_EQ(ThrownText([&] { tx->TxPacket(tooLongRecord); }), "TX Ring 1: Invalid Packet Length 4090");
    const Piece fitting = MakePiece(Pattern(4090, 1), PDF_NONE, EUSB4ControlProtocol(14), 6);
    Record fits = fitting.record();
    EXPECT_EQ(tx->TxPacket(fits), 1);
    ASSERT_EQ(m_peer.m_sent.size(), 1u);
    EXPECT_EQ(m_peer.m_sent[0].bytes, Pattern(4090, 1)) << "sent from the offset";

    Piece overlong = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    overlong.descriptor.push_back(0);
    Record overlongRecord = overlong.record();
    std::uint64_t mark = m_bench->events().mark();
    EXPECT_EQ(tx->TxPacket(overlongRecord), 0);
    EXPECT_EQ(overlongRecord.second.m_error, PACKET_ERROR_ILLEGAL_TX_DATA);
    EXPECT_EQ(WritesSince(mark), 0u);

    // Producer 31 behind consumer 0: full.
    tx->TxRingDisableFlow();
    m_access.writeRegister(hi_regs::TX_RING_INDEX + 16, Index(0, 31), hi_regs::RING_INDEX_PRODUCER.Mask());
    const Piece small = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    Record full = small.record();
    mark = m_bench->events().mark();
    EXPECT_EQ(tx->TxPacket(full), 0);
    EXPECT_EQ(full.second.m_error, PACKET_ERROR_RING_FULL);
    EXPECT_EQ(WritesSince(mark), 0u);
}

TEST_F(RingTest, FramesNeedRoomForEveryPiece)
{
    auto tx = Tx(1);
    const Piece piece = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    std::vector<Record> records(32, piece.record());
    EXPECT_EQ(ThrownText([&] { tx->TxFrame(records); }),
              "TX Ring 1: Not enough free descriptors to transmit frame (31 < 32)");
    records.pop_back();
    EXPECT_EQ(tx->TxFrame(records), 31u);
    EXPECT_EQ(m_peer.m_sent.size(), 31u);

    std::vector<Record> none;
    const std::uint64_t mark = m_bench->events().mark();
    EXPECT_EQ(tx->TxFrame(none), 0u);
    EXPECT_EQ(WritesSince(mark), 0u);
}

TEST_F(RingTest, AFramePieceWithAnOverlongDescriptorEndsTheFrameThere)
{
    auto tx = Tx(1);
    const Piece good = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    Piece bad = good;
    bad.descriptor.push_back(0);
    std::vector<Record> records{good.record(), good.record(), bad.record(), good.record()};
    EXPECT_EQ(tx->TxFrame(records), 2u);
    EXPECT_EQ(records[2].second.m_error, PACKET_ERROR_ILLEGAL_TX_DATA);
    EXPECT_EQ(records[0].second.m_error, PACKET_ERROR_NONE);
    EXPECT_EQ(TxIndex(1), Index(2, 2));

    // With the first piece refused nothing goes out and its error stays.
    std::vector<Record> badFirst{bad.record(), good.record()};
    const std::uint64_t mark = m_bench->events().mark();
    EXPECT_EQ(tx->TxFrame(badFirst), 0u);
    EXPECT_EQ(badFirst[0].second.m_error, PACKET_ERROR_ILLEGAL_TX_DATA);
    EXPECT_EQ(WritesSince(mark), 0u);
}

TEST_F(RingTest, ADescriptorWhoseAddressWasOverwrittenIsCorruption)
{
    auto rx = Rx(0);
    auto tx = Tx(0);
    std::uint8_t stray[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
    char expected[160];

    m_mng.MemCpyUserToKernel(tx->DescriptorAddress(0), stray, sizeof stray);
    const Piece request = MakePiece(ReadRequestBytes(1), PDF_READ, PDF_READ);
    Record record = request.record();
    std::snprintf(expected, sizeof expected, "physicalAddress incorrect, TX Ring 0 corrupted (0x40 != 0x%llx)",
                  (unsigned long long)tx->BufferAddress(0));
    EXPECT_EQ(ThrownText([&] { tx->TxPacket(record); }), expected);

    ASSERT_TRUE(Deliver(0, ReadResponseBytes(1), PDF_READ));
    m_mng.MemCpyUserToKernel(rx->DescriptorAddress(0), stray, sizeof stray);
    std::snprintf(expected, sizeof expected, "physicalAddress incorrect (0x40!=0x%llx)",
                  (unsigned long long)rx->BufferAddress(0));
    EXPECT_EQ(ThrownText([&] { rx->GetReceivedData(true); }), expected);
    std::snprintf(expected, sizeof expected, "physicalAddress incorrect, RX Ring 0 corrupted (0x40 != 0x%llx)",
                  (unsigned long long)rx->BufferAddress(0));
    Record received{};
    EXPECT_EQ(ThrownText([&] { rx->RxPacket(received); }), expected);
}

// Frames the packet decoder refuses between good ones on ring 0.
TEST_F(RingTest, ARefusedFrameIsLoggedAndDroppedAndTheRingMovesOn)
{
    auto rx = Rx(0);
    const unsigned int interDomainData[2] = {0x11, 0x22};
    struct Frame
    {
        const char* name;
        Bytes bytes;
        std::uint8_t pdf;
        bool kept;
    };
    const Frame frames[] = {
        {"read response", ReadResponseBytes(0xCAFE), PDF_READ, true},
        {"unknown PDF", ReadResponseBytes(1), 9, false},
        {"too short for its kind", Bytes{0x80, 0, 0}, PDF_READ, false},
        {"inter-domain request", ImageOf(ConfigPacketInterDomain(RouteString(), 2, interDomainData)),
         PDF_INTER_DOMAIN_REQUEST, true},
        {"read response behind them", ReadResponseBytes(0xBEEF), PDF_READ, true},
    };
    for (Frame const& frame : frames)
        ASSERT_TRUE(Deliver(0, frame.bytes, frame.pdf)) << frame.name;

    const Pairs looked = Take(rx->GetReceivedData(true));
    EXPECT_EQ(looked.size(), 3u);
    EXPECT_EQ(RxIndex(0), Index(31, 5));
    ClearLines();

    const Pairs taken = Take(rx->GetReceivedData(false));
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0]->GetPacket()->Type(), USB4_READ_RESPONSE);
    EXPECT_EQ(taken[1]->GetPacket()->Type(), USB4_INTER_DOMAIN);
    EXPECT_EQ(PayloadOf(*taken[2]), ReadResponseBytes(0xBEEF));
    EXPECT_EQ(RxIndex(0), Index(4, 5)) << "every frame consumed";
    EXPECT_EQ(rx->LastProducerIndex(), 5);
    for (unsigned short i = 0; i < 5; ++i)
        EXPECT_EQ(ControlWord(DescriptorInDma(*rx, i)), 0x00C00000u) << "descriptor " << i << " re-armed";

    int dropped = 0;
    for (LoggedLine const& line : Lines())
        if (line.text.find("RX Ring 0 dropped a received frame") != std::string::npos) {
            ++dropped;
            EXPECT_EQ(line.status, TEST_STATUS_WARNING);
        }
    EXPECT_EQ(dropped, 2);
}

TEST_F(RingTest, IndexTracingLogsOnlyWhileItIsOn)
{
    auto rx = Rx(0);
    auto tx = Tx(0);
    ClearLines();
    Send(*tx, MakePiece(ReadRequestBytes(1), PDF_READ, PDF_READ));
    Take(rx->GetReceivedData(false));
    EXPECT_TRUE(Lines().empty());

    CAppState::IndexVerbose(true);
    Send(*tx, MakePiece(ReadRequestBytes(2), PDF_READ, PDF_READ));
    Record record{};
    ASSERT_EQ(rx->RxPacket(record), 1);
    const auto logged = [&](std::string const& text) {
        for (LoggedLine const& line : Lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("Ring 0: TX Packet initial values: cons=1 prod=1"));
    EXPECT_TRUE(logged("Tx Packet Ring 0: Packet Transmitted  cons=2 prod=2"));
    EXPECT_TRUE(logged("Ring 0: RX Packet single start from cons=0  prod=2 lastprod=1"));
    EXPECT_TRUE(logged("RX ring 0 single packet processed.  New consumerIndex= 1 (0x1)  new lastProd= 2 (0x2)"));
}

TEST_F(RingTest, RingsBuiltOrFailingLeaveNoDmaMemoryBehind)
{
    const std::size_t before = m_hi.dma().blocks().size();
    {
        auto rx = Rx(1);
        EXPECT_EQ(m_hi.dma().blocks().size(), before + 33);
    }
    EXPECT_EQ(m_hi.dma().blocks().size(), before);

    EXPECT_EQ(ThrownText([&] {
                  RXRingManager(2, 32, 64, RingManager::RAW_MODE, false, 1, 0, 0, m_access, true, 64, 0, 0, 0, m_mng);
              }),
              "RX Ring 2: Offset 64 does not fit a buffer of 64 bytes");
    EXPECT_EQ(m_hi.dma().blocks().size(), before);
    EXPECT_NE(ThrownText([&] { TXRingManager(3, 32, 0, RingManager::RAW_MODE, false, m_access, m_mng); }), "");
    EXPECT_EQ(m_hi.dma().blocks().size(), before);
}

TEST_F(RingTest, ADestructorWhoseReleaseFailsDoesNotThrow)
{
    auto rx = Rx(1);
    // The driver closes under the ring: its blocks are the old library object's.
    m_mng.Release();
    ClearLines();
    EXPECT_NO_THROW(rx.reset());
    bool warned = false;
    for (LoggedLine const& line : Lines())
        warned |= line.text.find("Ring 1 memory not fully released") != std::string::npos;
    EXPECT_TRUE(warned);

    auto tx = Tx(1);
    m_mng.Release();
    EXPECT_EQ(ThrownText([&] { tx->FreeRingManager(); }), "Kestrel.sys Error:  Illegal parameter");
    EXPECT_NO_THROW(tx->FreeRingManager()) << "everything was let go the first time";
}

// Indexes the controller should never report, and a consumer index that
// strays from the ring's own count (checked while tracing).
TEST_F(RingTest, IndexesOutsideTheRingAreRefused)
{
    auto rx = Rx(1);
    auto tx = Tx(1);
    m_hi.setControllerIndex(hostif::RingDirection::Rx, 1, 40);
    Record record{};
    EXPECT_EQ(ThrownText([&] { rx->RxPacket(record); }),
              "Ring 1: Producer/Consumer Index greater than size of RX Ring: consumerIndex = 31  producerIndex=40  "
              "RX Ring Size = 32");
    EXPECT_EQ(ThrownText([&] { rx->GetReceivedData(false); }),
              "RXPacket consumerIndex=31 (>= 32) producerIndex=40 (>=ringSize)");

    tx->TxRingDisableFlow();
    m_access.writeRegister(hi_regs::TX_RING_INDEX + 16, Index(0, 40), hi_regs::RING_INDEX_PRODUCER.Mask());
    const Piece small = MakePiece(Pattern(8, 1), PDF_NONE, EUSB4ControlProtocol(14));
    Record unsent = small.record();
    EXPECT_EQ(ThrownText([&] { tx->TxPacket(unsent); }), "Invalid producer index (40)");
    m_hi.setControllerIndex(hostif::RingDirection::Tx, 1, 33);
    EXPECT_EQ(ThrownText([&] { tx->TxPacket(unsent); }), "Invalid consumer index (33)");

    rx->RxRingEnableFlow();
    ASSERT_TRUE(Deliver(1, Pattern(8, 1), 14));
    m_access.writeRegister(hi_regs::RX_RING_INDEX + 16, 5, hi_regs::RING_INDEX_CONSUMER.Mask());
    CAppState::IndexVerbose(true);
    EXPECT_EQ(ThrownText([&] { rx->RxPacket(record); }), "consumerIndex(6) + 1 != m_LastSeenProducerIndex(1)");
}

TEST(RingManagerTexts, PacketErrors)
{
    EXPECT_STREQ(RingManager::PacketErrorString(PACKET_ERROR_NONE), "no packet error");
    EXPECT_STREQ(RingManager::PacketErrorString(PACKET_ERROR_RING_FULL), "packet ring full");
    EXPECT_STREQ(RingManager::PacketErrorString(PACKET_ERROR_ILLEGAL_TX_DATA), "Illegal TX Traffic Data");
    EXPECT_STREQ(RingManager::PacketErrorString(PACKET_ERROR_TIMEOUT), "packet timeout expired");
    EXPECT_STREQ(RingManager::PacketErrorString(EPacketError(4)), "unknown ring manager packet error");
    RingManager::SetTimeout(50);
    EXPECT_EQ(RingManager::RING_TIMEOUT_SETTING, 50u);
    RingManager::SetDefaultTimeout();
    EXPECT_EQ(RingManager::RING_TIMEOUT_SETTING, 500u);
}

} // namespace
