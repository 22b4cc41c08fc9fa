// The counter sets of a lane adapter against their definitions: a frame
// entering through a path entry with Counter Enable counts in the entry's
// Counter ID's set (a packet, or its payload bytes with byte counting on), a
// frame dropped there counts as dropped, the lock shows the received count as
// of the last read of TimeOffsetFromHR Low, and writing a set clears it; each
// fault beside the conforming router.
#include "LinkBench.h"
#include "RingClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Make;

const Route kCountedDevice2{1, 3};
constexpr std::uint8_t kCountedHostInterface = 5;
constexpr std::uint32_t kCountedRing = 1;
constexpr std::uint32_t kCountedHop = 8;
constexpr std::uint32_t kCountedSet = 1;
constexpr std::size_t kFrameBytes = 100;
constexpr unsigned kFrames = 3;

struct CountedSetup {
    bool counterEnable = true;
    std::uint32_t adapterCs1 = 0; // byte counting and lock enables on Device 1's adapter 1
    bool farEndUnplugged = false;
    const char* fault = nullptr;
    unsigned version = 2;
};

struct CountedSet {
    std::uint64_t received;
    std::uint32_t dropped;
    bool operator==(const CountedSet&) const = default;
};

//   [Host]  host interface adapter 5, ring 1
//     1 |
//   [Device 1]  the counting adapter 1; the path goes on out of 3
//     3 |
//   [Device 2]  turns the path round
class CountedPath : public LinkBench
{
protected:
    void Program(const Route& route, std::uint8_t in, std::uint32_t inHopId, std::uint8_t out, std::uint32_t outHopId,
                 std::uint32_t counting = 0)
    {
        const std::uint32_t entry[] = {PATH_CS_0_VALID | Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, out) |
                                           Make(PATH_CS_0_OUTPUT_HOPID_MASK, outHopId),
                                       Make(PATH_CS_1_WEIGHT_MASK, 1) | Make(PATH_CS_1_PRIORITY_MASK, 4) | counting};
        ASSERT_EQ(m_Client->write(route, Space::Path, in, static_cast<std::uint16_t>(kPathEntryDwords * inHopId), entry)
                      .size(),
                  1u);
    }
    void Send(const CountedSetup& setup)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(setup.version).device(1, 3).version(2);
        Build(builder, setup.fault);
        const std::uint32_t counting =
            Make(PATH_CS_1_COUNTER_ID_MASK, kCountedSet) | (setup.counterEnable ? PATH_CS_1_COUNTER_ENABLE : 0);
        Program(kHost, kCountedHostInterface, kCountedRing, 1, kCountedHop);
        Program(kDevice1, 1, kCountedHop, 3, kCountedHop, counting);
        Program(kCountedDevice2, 1, kCountedHop, 1, kCountedHop);
        Program(kDevice1, 3, kCountedHop, 1, kCountedHop);
        Program(kHost, 1, kCountedHop, kCountedHostInterface, kCountedRing);
        if (setup.adapterCs1)
            Write(kDevice1, 1, ADP_CS_1, setup.adapterCs1, setup.adapterCs1);
        if (setup.farEndUnplugged)
            m_Fabric->unplug(kCountedDevice2);
        RingSetup ring;
        ring.ring = kCountedRing;
        ring.bufferSize = 4096;
        RingClient client(m_Fabric->hostInterface(), ring);
        client.enable();
        for (unsigned i = 0; i < kFrames; ++i)
            client.transmit(std::vector<std::uint8_t>(kFrameBytes, 0x5A), 1, 14);
        EXPECT_EQ(client.receive().size(), setup.farEndUnplugged ? 0u : kFrames);
    }
    CountedSet Counted(std::uint32_t set = kCountedSet)
    {
        // Hot plug events of an unplugged far end may come with the answer.
        for (const Answer& answer :
             m_Client->read(kDevice1, Space::Counters, 1, static_cast<std::uint16_t>(kCounterSetDwords * set), 3))
            if (answer.kind == Answer::Kind::ReadResponse && answer.data.size() == 3)
                return {(std::uint64_t{answer.data[1]} << 32) | answer.data[0], answer.data[2]};
        ADD_FAILURE() << "no counter set read";
        return {~0ull, ~0u};
    }
    void UploadCounts()
    {
        EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Router, 0, model::kRouterTmuCapability + TMU_RTR_CS_4));
    }
};

TEST_F(CountedPath, FramesCountInTheirEntrysSet)
{
    struct Row {
        const char* name;
        CountedSetup setup;
        CountedSet expected;
    };
    const Row rows[] = {
        {"Counter Enable set: packets", {}, {kFrames, 0}},
        {"Counter Enable clear: nothing", {false}, {0, 0}},
        {"Counter Enable clear, counted anyway (fault)", {false, 0, false, "router.counters.count_disabled"}, {kFrames, 0}},
        {"byte counting: payload bytes", {true, ADP_CS_1_BYTE_COUNTING}, {kFrames * kFrameBytes, 0}},
        {"byte counting ignored (fault)",
         {true, ADP_CS_1_BYTE_COUNTING, false, "router.counters.bytes_not_counted"},
         {kFrames, 0}},
        {"version 1: no byte counting to enable", {true, ADP_CS_1_BYTE_COUNTING, false, nullptr, 1}, {kFrames, 0}},
        {"dropped where the path's next link is down", {true, 0, true}, {kFrames, kFrames}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send(row.setup);
        EXPECT_EQ(Counted(), row.expected);
        EXPECT_EQ(Counted(0), (CountedSet{0, 0})) << "set 0 untouched";
    }
}

TEST_F(CountedPath, TheLockShowsTheCountOfTheLastTimeOffsetRead)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.counters.lock_ignored"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Send({true, ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LOCK_BYTES, false, fault});
        const std::uint64_t live = kFrames * kFrameBytes;
        EXPECT_EQ(Counted().received, fault ? live : 0u);
        UploadCounts();
        EXPECT_EQ(Counted().received, live);
    }
}

TEST_F(CountedPath, WritingASetClearsIt)
{
    Send({});
    const std::uint32_t ones[] = {1};
    ASSERT_EQ(m_Client->write(kDevice1, Space::Counters, 1, kCounterSetDwords * kCountedSet + 2, ones).size(), 1u);
    EXPECT_EQ(Counted(), (CountedSet{0, 0}));
}

TEST_F(CountedPath, ByteCountingAndItsLockByVersion)
{
    struct Row {
        const char* name;
        unsigned version;
        bool byteCounting;
        const char* fault;
        std::uint32_t supported;
    };
    const Row rows[] = {
        {"version 2", 2, true, nullptr, ADP_CS_1_BCS | ADP_CS_1_LBS},
        {"version 1", 1, true, nullptr, 0},
        {"version 2 that counts no bytes", 2, false, nullptr, 0},
        {"version 2, the lock without byte counting (fault)", 2, true, "router.counters.lbs_without_bcs", ADP_CS_1_LBS},
    };
    constexpr std::uint32_t kBits = ADP_CS_1_BCS | ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LBS | ADP_CS_1_LOCK_BYTES;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouterSpec device;
        device.version = row.version;
        device.byteCounting = row.byteCounting;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, device);
        Build(builder, row.fault);
        EXPECT_EQ(Read(kDevice1, 1, ADP_CS_1) & kBits, row.supported);
        Write(kDevice1, 1, ADP_CS_1, ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LOCK_BYTES,
              ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LOCK_BYTES);
        const std::uint32_t enables =
            row.version == 2 && row.byteCounting ? ADP_CS_1_BYTE_COUNTING | ADP_CS_1_LOCK_BYTES : 0;
        EXPECT_EQ(Read(kDevice1, 1, ADP_CS_1) & kBits, row.supported | enables);
        EXPECT_EQ(Read(kDevice1, 2, ADP_CS_1) & kBits, 0u) << "lane 1 has no counter sets";
    }
}

} // namespace
