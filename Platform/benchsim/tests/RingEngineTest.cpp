#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "RingClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/HostInterface.h"
#include "groundwork/ByteOrder.h"

namespace {

using namespace hostif;

// What lies behind the rings, for these tests: it keeps what it is sent.
class RecordingPeer : public RingPeer
{
public:
    void transmitted(const TransmitFrame& frame) override { frames.push_back(frame); }
    void catchUp() override {}
    void endToEnd(const hostif::E2eRecord&) override {}
    std::vector<TransmitFrame> frames;
};

std::vector<std::uint8_t> CountingBytes(std::size_t size, std::uint8_t first)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

//   [Host] host interface, 12 rings, nothing behind it but a recorder
class RingEngine : public ::testing::Test
{
protected:
    RingEngine() : m_Bench(BenchBuilder().hostInterface(HostInterfaceConfig{}).build()), m_Hi(*m_Bench.find<HostInterface>())
    {
        m_Hi.rings().setPeer(&m_Peer);
    }
    std::uint32_t Consumer(std::uint32_t index) { return fields::Get(index, RING_INDEX_CONSUMER_MASK); }
    std::uint32_t Producer(std::uint32_t index) { return fields::Get(index, RING_INDEX_PRODUCER_MASK); }
    std::size_t Refusals()
    {
        return m_Bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Refused; }).size();
    }

    Bench m_Bench;
    HostInterface& m_Hi;
    RecordingPeer m_Peer;
};

TEST_F(RingEngine, TransmitTakesEveryDescriptorUpToTheProducerIndex)
{
    RingClient client(m_Hi);
    client.enable();
    client.transmitMany({CountingBytes(16, 0), CountingBytes(20, 1), CountingBytes(12, 2)}, 2);
    ASSERT_EQ(m_Peer.frames.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_Peer.frames[i].bytes.front(), i) << "in ring order";
        EXPECT_EQ(m_Peer.frames[i].eofPdf, 2);
        EXPECT_TRUE(client.txDescriptor(i).flag(DESC_DONE)) << i;
    }
    EXPECT_EQ(m_Peer.frames[1].bytes.size(), 20u);
    EXPECT_EQ(Consumer(client.txIndex()), 3u);
    EXPECT_EQ(Producer(client.txIndex()), 3u);
}

TEST_F(RingEngine, TransmitLengthZeroMeans4096Bytes)
{
    RingClient client(m_Hi);
    client.enable();
    client.transmit(CountingBytes(4096, 7), 1, 14);
    EXPECT_EQ(fields::Get(client.txDescriptor(0).control, DESC_DATA_LENGTH_MASK), 0u) << "4096 is written as 0";
    ASSERT_EQ(m_Peer.frames.size(), 1u);
    EXPECT_EQ(m_Peer.frames[0].bytes, CountingBytes(4096, 7));
    EXPECT_EQ(m_Peer.frames[0].sofPdf, 1);
    EXPECT_EQ(m_Peer.frames[0].eofPdf, 14);
}

struct CompletionCase {
    const char* name;
    std::uint32_t flags;
    bool done;
    std::uint64_t interrupts;
};

TEST_F(RingEngine, RequestStatusAsksForDescriptorDoneAndInterruptEnableForTheInterrupt)
{
    const CompletionCase cases[] = {
        {"neither", 0, false, 0},
        {"request status", DESC_REQUEST_STATUS, true, 0},
        {"interrupt enable", DESC_INTERRUPT_ENABLE, false, 1},
        {"both", DESC_REQUEST_STATUS | DESC_INTERRUPT_ENABLE, true, 1},
    };
    const InterruptBit tx0 = InterruptBitOf(InterruptType::TxRing, 0, m_Hi.ringCount());
    m_Hi.writeRegister(INTERRUPT_MASK + 4 * tx0.registerIndex, 1u << tx0.bit);
    RingClient client(m_Hi);
    client.enable();
    for (const CompletionCase& c : cases) {
        m_Hi.clearCounters();
        const std::uint32_t at = client.nextTx();
        client.transmit(CountingBytes(16, 0), 0, 1, c.flags);
        EXPECT_EQ(client.txDescriptor(at).flag(DESC_DONE), c.done) << c.name;
        EXPECT_EQ(m_Hi.interruptCount(RingDirection::Tx, 0), c.interrupts) << c.name;
    }
}

TEST_F(RingEngine, TransmitIndexesWrapAroundTheRing)
{
    RingSetup setup;
    setup.count = 4;
    RingClient client(m_Hi, setup);
    client.enable();
    for (std::uint8_t i = 0; i < 6; ++i)
        client.transmit(CountingBytes(12, i), 0, 3);
    ASSERT_EQ(m_Peer.frames.size(), 6u);
    EXPECT_EQ(m_Peer.frames[5].bytes.front(), 5);
    EXPECT_EQ(Consumer(client.txIndex()), 2u);
}

TEST_F(RingEngine, ReceiveInRawModeFillsOneDescriptorPerPacket)
{
    RingClient client(m_Hi);
    client.enable();
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(20, 3), 2}));
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(16, 9), 3}));
    EXPECT_EQ(Producer(client.rxIndex()), 2u);
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, CountingBytes(20, 3));
    EXPECT_EQ(got[0].descriptor.eofPdf(), 2);
    EXPECT_EQ(got[0].descriptor.sofPdf(), 0) << "a raw packet has one PDF, its EOF PDF";
    EXPECT_FALSE(got[0].descriptor.flag(DESC_BUFFER_OVERFLOW));
    EXPECT_EQ(got[1].descriptor.eofPdf(), 3);
    EXPECT_EQ(Consumer(client.rxIndex()), 1u) << "one behind the next entry to take";
}

TEST_F(RingEngine, ReceiveLengthZeroMeans4096Bytes)
{
    RingSetup setup;
    setup.bufferSize = 4096;
    RingClient client(m_Hi, setup);
    client.enable();
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(4096, 1), 14}));
    EXPECT_EQ(fields::Get(client.rxDescriptor(0).control, DESC_DATA_LENGTH_MASK), 0u);
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].descriptor.dataLength(), 4096u);
    EXPECT_EQ(got[0].bytes, CountingBytes(4096, 1));
}

TEST_F(RingEngine, APacketLargerThanItsBufferIsCutAndReportedAsOverflow)
{
    RingSetup setup;
    setup.bufferSize = 64;
    setup.offset = 8;
    RingClient client(m_Hi, setup);
    client.enable();
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(100, 0), 1}));
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].descriptor.flag(DESC_BUFFER_OVERFLOW));
    EXPECT_TRUE(got[0].descriptor.flag(DESC_DONE));
    EXPECT_EQ(got[0].descriptor.dataLength(), 56u) << "what fits after the offset";
    EXPECT_EQ(got[0].bytes, CountingBytes(56, 0));
}

TEST_F(RingEngine, AFullReceiveRingDropsThePacketUntilSoftwareFreesADescriptor)
{
    RingSetup setup;
    setup.count = 4;
    RingClient client(m_Hi, setup);
    client.enable();
    for (std::uint8_t i = 0; i < 3; ++i)
        EXPECT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, i), 3})) << i;
    const std::size_t before = Refusals();
    EXPECT_FALSE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 3), 3})) << "the consumer's descriptor stays free";
    EXPECT_EQ(Refusals(), before + 1) << "logged";
    ASSERT_EQ(client.receive().size(), 3u);
    EXPECT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 4), 3}));
}

TEST_F(RingEngine, ReceiveIndexesWrapAroundTheRing)
{
    RingSetup setup;
    setup.count = 4;
    RingClient client(m_Hi, setup);
    client.enable();
    std::vector<std::uint8_t> firsts;
    for (std::uint8_t round = 0; round < 3; ++round) {
        for (std::uint8_t i = 0; i < 3; ++i)
            ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, std::uint8_t(3 * round + i)), 3}));
        for (const RingClient::Received& entry : client.receive())
            firsts.push_back(entry.bytes.front());
    }
    EXPECT_EQ(firsts, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Producer(client.rxIndex()), 9u % 4);
}

TEST_F(RingEngine, FrameModeGathersPacketsFromStartToEndOfFrame)
{
    RingSetup setup;
    setup.ring = 1;
    setup.raw = false;
    setup.sofMask = 1u << 1;
    setup.eofMask = 1u << 14;
    RingClient client(m_Hi, setup);
    client.enable();
    EXPECT_FALSE(m_Hi.rings().receive(1, TransportPacket{CountingBytes(8, 0), 0})) << "outside a frame";
    EXPECT_TRUE(m_Hi.rings().receive(1, TransportPacket{CountingBytes(8, 10), 1}));
    EXPECT_TRUE(m_Hi.rings().receive(1, TransportPacket{CountingBytes(8, 18), 0}));
    // The frame's last packet ends in its CRC.
    std::vector<std::uint8_t> last = CountingBytes(8, 26);
    last.resize(12);
    byteorder::PutLe(last.data() + 8, FrameCrc(CountingBytes(24, 10)));
    EXPECT_TRUE(m_Hi.rings().receive(1, TransportPacket{last, 14}));
    const std::vector<RingClient::Received> got = client.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, CountingBytes(24, 10));
    EXPECT_FALSE(got[0].descriptor.flag(DESC_CRC_ERROR));
    EXPECT_EQ(got[0].descriptor.sofPdf(), 1);
    EXPECT_EQ(got[0].descriptor.eofPdf(), 14);
}

TEST_F(RingEngine, ClearingAValidBitPutsTheRingsIndexesBackToZero)
{
    RingClient client(m_Hi);
    client.enable();
    client.transmitMany({CountingBytes(12, 0), CountingBytes(12, 1)}, 3);
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 0), 3}));
    client.receive();
    ASSERT_NE(client.txIndex(), 0u);
    ASSERT_NE(client.rxIndex(), 0u);
    client.disableTx();
    client.disableRx();
    EXPECT_EQ(client.txIndex(), 0u);
    EXPECT_EQ(client.rxIndex(), 0u);
    EXPECT_FALSE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 0), 3})) << "a disabled ring takes nothing";
}

TEST_F(RingEngine, AHostInterfaceResetPutsTheIndexesBackToZero)
{
    ManualClock clock;
    ClockOverride installed(clock);
    RingClient client(m_Hi);
    client.enable();
    client.transmit(CountingBytes(12, 0), 0, 3);
    ASSERT_TRUE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 0), 3}));
    m_Hi.writeRegister(HOST_INTERFACE_RESET, HOST_INTERFACE_RESET_REQUEST);
    clock.advance(kHostInterfaceResetTime);
    EXPECT_EQ(client.txIndex(), 0u);
    EXPECT_EQ(client.rxIndex(), 0u);
    EXPECT_FALSE(m_Hi.rings().receive(0, TransportPacket{CountingBytes(12, 0), 3}));
}

TEST_F(RingEngine, ADescriptorOutsideDmaMemoryStopsTheRingAndIsLogged)
{
    RingClient client(m_Hi);
    client.enable();
    m_Hi.writeRegister(TX_RING_BASE + RING_BASE_HIGH, 0); // below every DMA block
    const std::size_t before = Refusals();
    client.transmit(CountingBytes(12, 0), 0, 3);
    EXPECT_TRUE(m_Peer.frames.empty());
    EXPECT_EQ(Refusals(), before + 1);
    EXPECT_EQ(Consumer(client.txIndex()), 0u);
}

} // namespace
