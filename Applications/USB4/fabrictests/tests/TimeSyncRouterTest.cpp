// The TMU router capability seen through TimeSyncRouter on bench routers: each
// field read and written under its own mask, the multi-dword values assembled
// raw, the order of the Post Time writes and of an interval change, and a
// router without the capability.
//
//   [Host] version 2   route 0 0 0 0 0 0 0
//     1 |
//   [Device] version 2 route 0 0 0 0 0 0 1
#include "TimeSyncBench.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <bit>
#include <functional>
#include <memory>

namespace {

constexpr const char* kTimeSyncRouterHost = "0 0 0 0 0 0 0";
// Weights of the second and third dword when a multi-dword register is read as one raw number:
// dword 0 + dword 1 x 2^32 + dword 2 x 2^64. Both are powers of two and therefore exact as
// doubles.
constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTimeSyncRouterTwoTo64 = kTwoTo32 * kTwoTo32;

// Fixture that wraps the bench's host router in a TimeSyncRouter directly, with no TimeSync engine
// opened. Tests call a reader or writer and compare it with the configuration space itself: Peek
// and Poke reach the registers behind the wrapper's back, while Mark and WritesSince bracket a
// call to show which dwords it wrote and in what order.
class TimeSyncRouterTest : public TimeSyncBenchTest
{
protected:
    void SetUp() override
    {
        BenchBuilder builder = SingleEndpointBench();
        Install(builder);
    }
    // The host router as a set-up router of that role.
    std::unique_ptr<Router> HostRouter(SETUP_ROUTER_ROLE role = ROLE_HOST_UUT)
    {
        // TimeSyncRouter gets a raw pointer to this object, so the tests keep the returned owner
        // in a local declared before the wrapper.
        auto router = std::make_unique<Router>(role, 0);
        // The route is the host's whatever the role, so a device or hub role still talks to the
        // same bench router.
        router->m_topologyId = RouteString(kTimeSyncRouterHost);
        return router;
    }
    // The last write to a router-space dword of the host's TMU capability.
    std::optional<std::uint32_t> LastWrite(std::uint64_t mark, unsigned dword) const
    {
        // Stays empty when the dword was not written, which the callers tell apart from a write of
        // 0.
        std::optional<std::uint32_t> found;
        // The loop runs to the end, so a later write to the dword replaces an earlier one. The
        // space is compared as well as the address, because adapter space has dwords with the same
        // numbers.
        for (const ConfigWrite& write : WritesSince(mark))
            if (write.routerSpace && write.address == kRouterTmu + dword)
                found = write.value;
        return found;
    }
};

// The mask and the written value are in register position, while the read function returns the
// field shifted down to bit 0. A null read function skips the read-back.
struct FieldRow
{
    const char* name;
    unsigned dword;
    std::uint32_t mask;
    std::uint32_t written; // what the field holds afterwards, in place
    std::function<void(TimeSyncRouter&)> write;
    std::function<unsigned(TimeSyncRouter&)> read;
};

// Dword 15 packs four 6-bit fields starting at bits 0, 6, 12 and 18. The same 0x15 therefore
// appears as 0x15, 0x540, 0x15000 and 0x540000, and a wrong shift shows up as a wrong value.
const FieldRow kFields[] = {
    {"IDE", 0, 0x80000000, 0x80000000, [](TimeSyncRouter& r) { r.writeIDE(1); },
     [](TimeSyncRouter& r) { unsigned char v = 0; r.readIDE(v); return unsigned(v); }},
    {"IDE from bit 0 only", 0, 0x80000000, 0x80000000, [](TimeSyncRouter& r) { r.writeIDE(3); },
     [](TimeSyncRouter& r) { unsigned char v = 0; r.readIDE(v); return unsigned(v); }},
    {"time disruption", 0, 0x08000000, 0x08000000, [](TimeSyncRouter& r) { r.setTimeDisruption(1); }, nullptr},
    {"frequency measurement window", 0, 0x07FF0000, 0x01230000, [](TimeSyncRouter& r) { r.writeFreqMeasWindow(0x123); },
     [](TimeSyncRouter& r) { unsigned v = 0; r.readFreqMeasWindow(v); return v; }},
    {"FreqAvgConst", 15, 0x0000003F, 0x00000015, [](TimeSyncRouter& r) { r.writeFreqAvgConst(0x15); },
     [](TimeSyncRouter& r) { unsigned v = 0; r.readFreqAvgConst(v); return v; }},
    {"DelayAvgConst", 15, 0x00000FC0, 0x00000540, [](TimeSyncRouter& r) { r.writeDelayAvgConst(0x15); },
     [](TimeSyncRouter& r) { unsigned v = 0; r.readDelayAvgConst(v); return v; }},
    {"OffsetAvgConst", 15, 0x0003F000, 0x00015000, [](TimeSyncRouter& r) { r.writeOffsetAvgConst(0x15); },
     [](TimeSyncRouter& r) { unsigned v = 0; r.readOffsetAvgConst(v); return v; }},
    {"ErrorAvgConst", 15, 0x00FC0000, 0x00540000, [](TimeSyncRouter& r) { r.writeErrorAvgConst(0x15); },
     [](TimeSyncRouter& r) { unsigned v = 0; r.readErrorAvgConst(v); return v; }},
    {"DeltaAvgConst", 18, 0x00FF0000, 0x00A50000, [](TimeSyncRouter& r) { r.writeDeltaAvgConst(0xA5); },
     [](TimeSyncRouter& r) { return unsigned(r.readDeltaAvgConst()); }},
};

TEST_F(TimeSyncRouterTest, EachFieldIsWrittenUnderItsOwnMaskAndReadBack)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    // Other bits set first: each write must leave them as they are.
    router.writeAllFilters(0x3F, 0x3F, 0x3F, 0x3F);
    router.writeDeltaAvgConst(0xFF);
    for (const FieldRow& row : kFields) {
        SCOPED_TRACE(row.name);
        // Read afresh for each row, because the rows share dwords and an earlier row's field is
        // still set.
        const std::uint32_t before = Peek(kTimeSyncRouterHost, true, 0, kRouterTmu + row.dword);
        const std::uint64_t mark = Mark();
        row.write(router);
        const std::optional<std::uint32_t> written = LastWrite(mark, row.dword);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written & row.mask, row.written);
        EXPECT_EQ(*written & ~row.mask, before & ~row.mask) << "only the field changes";
        if (row.read) {
            // The trailing zeros of the mask give the shift: 0xFC0 has six, so 0x540 comes back as
            // 0x15.
            EXPECT_EQ(row.read(router), row.written >> std::countr_zero(row.mask));
        }
    }
    // The line shows the argument as passed, 3, although just bit 0 of it reaches the register.
    EXPECT_TRUE(Logged("Setting Inter-Domain Enable (IDE) bit on HOST_UUT to: 3"));
    EXPECT_TRUE(Logged("FreqMeasWindow on HOST_UUT: 291 [us]"));
}

TEST_F(TimeSyncRouterTest, CapabilityBitsAndAllFiltersInOneWrite)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    unsigned char ucap = 0;
    router.readUCAP(ucap);
    EXPECT_EQ(ucap, 1);
    EXPECT_TRUE(Logged("Uni-Directional Capability bit on HOST_UUT: 1"));
    // Starts as true so that the expected false proves the reader stored a value.
    bool tsns = true;
    EXPECT_EQ(router.readTSNS(tsns), 0u);
    EXPECT_FALSE(tsns);

    const std::uint64_t mark = Mark();
    router.writeAllFilters(1, 2, 3, 4);
    const std::optional<std::uint32_t> written = LastWrite(mark, 15);
    ASSERT_TRUE(written);
    // The arguments land in bits 5:0, 11:6, 17:12 and 23:18: 1 + 128 + 12288 + 1048576 = 0x103081.
    // The top byte is masked off because it belongs to none of the four.
    EXPECT_EQ(*written & 0x00FFFFFF, 1u + 2u * 64 + 3u * 4096 + 4u * 262144);
}

TEST_F(TimeSyncRouterTest, PostTimeIsWrittenLowThenAllOnesThenHigh)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    std::uint64_t mark = Mark();
    router.writePostTime(0x0000000100000002);
    std::vector<std::pair<unsigned, std::uint32_t>> writes;
    for (const ConfigWrite& write : WritesSince(mark))
        writes.emplace_back(write.address - kRouterTmu, write.value);
    // The list pins order and number of writes. Between the second and the third write Post Time
    // stands at 0xFFFFFFFF00000002, and the real upper half comes last.
    EXPECT_EQ(writes, (std::vector<std::pair<unsigned, std::uint32_t>>{{24, 2}, {25, 0xFFFFFFFF}, {25, 1}}));

    mark = Mark();
    router.writePostLocalTime(0x0000000100000002);
    writes.clear();
    for (const ConfigWrite& write : WritesSince(mark))
        writes.emplace_back(write.address - kRouterTmu, write.value);
    // Post Local Time takes two plain writes, low half first, without the all-ones step.
    EXPECT_EQ(writes, (std::vector<std::pair<unsigned, std::uint32_t>>{{22, 2}, {23, 1}}));
    std::uint64_t postLocalTime = 0;
    router.readPostLocalTime(postLocalTime);
    EXPECT_EQ(postLocalTime, 0x0000000100000002u);
}

// The local time reads 80 bits raw; the interval in the upper half of its third dword is no part of it.
TEST_F(TimeSyncRouterTest, LocalTimeLeavesTheIntervalOut)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    // Fills the interval with ones. If the reader took it in, the result would grow by 0xFFFF0000
    // x 2^64.
    HALWriteDwordWithMaskToUSB4ConfigSpace(kTimeSyncRouterHost, 0, "DEVICE", kRouterTmu + 3, 0xFFFF0000, 0xFFFF0000, false);
    // Local time 2 x 2^48 + 2^16 ns: dwords 1 to 3 read 0, 1 and 2; the clock stands still.
    m_clock.m_Ticking = false;
    // The posted value counts whole ns while the local time registers carry 16 fraction bits below
    // them, so the value appears shifted left by 16: 0x2, 0x00000001, 0x00000000 from the top
    // dword down.
    router.writePostLocalTime(0x0002000000010000);
    // Post Local Time has to be in place before this write, which makes the router take it over.
    router.writePostTime(1);
    double local = 0;
    EXPECT_EQ(router.readLocalTime(local), 0u);
    EXPECT_EQ(local, 2 * kTimeSyncRouterTwoTo64 + kTwoTo32);
}

TEST_F(TimeSyncRouterTest, OffsetsAndTimeStampsReadRaw)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    // Read as unsigned, the two dwords give 2^64 - 1. A double has 53 significant bits, so the
    // value rounds to 2^64.
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 4, 0xFFFFFFFF); // TimeOffsetFromHR -1
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 5, 0xFFFFFFFF);
    // 5 ns with 16 fraction bits is 327,680, and the reader hands that over without scaling it
    // back to ns.
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 6, 5 * 65536); // TimeOffsetFromDFP 5 ns
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 8, 0xFFFFFFFF);
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 12, 1);
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 14, 0xABCD0003); // bits 31:16 are no part of the time stamp
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 18, 0x00FF0002); // nor DeltaAvgConst of the inter-domain one
    Poke(kTimeSyncRouterHost, true, 0, kRouterTmu + 21, 7);
    TMU_CAP_STATISTICS_REGISTERS sample{};
    // A marker value: the two readers fill different fields of the same structure, and neither may
    // touch the other's.
    sample.interDomainComputationTimestamp = 42;
    router.readAllTMUCapabilityRegisters(sample);
    EXPECT_EQ(sample.timeOffsetFromHR, kTimeSyncRouterTwoTo64) << "all ones, the nearest double";
    EXPECT_EQ(sample.timeOffsetFromDFP, 5 * 65536.0);
    EXPECT_EQ(sample.freqOffsetFromHR, 4294967295.0);
    EXPECT_EQ(sample.computationTimestamp, 3 * kTimeSyncRouterTwoTo64 + 1);
    EXPECT_EQ(sample.interDomainComputationTimestamp, 42) << "the other reader's field stays";
    // Emptied before the second reader runs, so that nothing from the first can pass for its
    // result.
    sample = {};
    sample.timeOffsetFromHR = 42;
    EXPECT_EQ(router.readIDMTMUCapabilityRegisters(sample), 0u);
    EXPECT_EQ(sample.interDomainComputationTimestamp, 2 * kTimeSyncRouterTwoTo64);
    EXPECT_EQ(sample.freqOffsetFromInterDomainHR, 7);
    EXPECT_EQ(sample.timeOffsetFromHR, 42);
}

// Time disruption set, the line, the interval, a second, time disruption cleared.
TEST_F(TimeSyncRouterTest, AnIntervalChangeIsFramedByTimeDisruptionAndASecond)
{
    const auto host = HostRouter();
    TimeSyncRouter router(host.get());
    const std::uint64_t mark = Mark();
    router.writeTSPacketInterval(TimeSync::TS_INTERVAL_HIFI);
    const std::vector<ConfigWrite> writes = WritesSince(mark);
    // An assertion that ends the test, since the lines below index all three writes.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].address, kRouterTmu);
    EXPECT_NE(writes[0].value & 0x08000000, 0u);
    EXPECT_EQ(writes[1].address, kRouterTmu + 3);
    // The interval sits in the upper half of the dword whose lower half is the top of the local
    // time.
    EXPECT_EQ(writes[1].value >> 16, 16u);
    EXPECT_EQ(writes[2].address, kRouterTmu);
    EXPECT_EQ(writes[2].value & 0x08000000, 0u);
    // The bench stamps each write with its time, so the wait shows as the distance between the
    // interval write and the clearing one.
    EXPECT_GE(writes[2].when - writes[1].when, std::chrono::seconds(1));
    EXPECT_TRUE(Logged("Setting TS Packet Interval on HOST_UUT: 16 [us]"));
    unsigned short interval = 0;
    router.readTSPacketInterval(interval);
    EXPECT_EQ(interval, 16);
}

struct RoleRow
{
    SETUP_ROUTER_ROLE role;
    std::uint8_t kind;
    const char* name;
};

// The last row is a role the wrapper has no name for: it falls back to kind 0 and the undefined
// name instead of being refused.
constexpr RoleRow kRoles[] = {
    {ROLE_HOST_UUT, 0, "HOST_UUT"},
    {ROLE_HOST_COMPLIANT, 0, "HOST_GOLDEN"},
    {ROLE_DEVICE_UUT, 1, "DEVICE_UUT"},
    {ROLE_DEVICE_COMPLIANT, 1, "DEVICE_GOLDEN"},
    {ROLE_DEVICE_COMPLIANT_2, 1, "DEVICE_GOLDEN_2"},
    {ROLE_HUB_UUT, 2, "HUB_UUT"},
    {ROLE_INTERDOMAIN_HOST, 3, "INTER-DOMAIN_HOST"},
    {ROLE_EXERCISER_UPSTREAM, 0, "UNDEFINED ROUTER"},
};

TEST_F(TimeSyncRouterTest, RolesGiveKindAndName)
{
    for (const RoleRow& row : kRoles) {
        SCOPED_TRACE(row.name);
        // All rows use the same bench router, so kind and name can come from the role alone and
        // not from anything the router answers.
        const auto host = HostRouter(row.role);
        const TimeSyncRouter router(host.get());
        EXPECT_EQ(router.m_routerKind, row.kind);
        EXPECT_STREQ(router.m_roleName, row.name);
        EXPECT_STREQ(router.m_routeText, kTimeSyncRouterHost);
        EXPECT_EQ(router.m_tmuCapOffset, kRouterTmu);
    }
    EXPECT_TRUE(Logged("TMU Capability Offset:       0x40"));
    EXPECT_TRUE(Logged("\n----- End of TMU Router Initialization ------\n\n"));
}

TEST_F(TimeSyncRouterTest, ARouterWithoutTheCapabilityIsRefused)
{
    // ROUTER_CS_1 without a capability list.
    Poke(kTimeSyncRouterHost, true, 0, 1, Peek(kTimeSyncRouterHost, true, 0, 1) & ~0xFFu);
    const auto host = HostRouter();
    // The capability is looked up in the constructor, so the register has to be changed before
    // this line and no wrapper object comes into being.
    EXPECT_EQ(ThrownText([&] { TimeSyncRouter router(host.get()); }), "TMU capability not found");
    EXPECT_TRUE(Logged("\nReading configuration space data on HOST_UUT"));
    EXPECT_TRUE(Logged("Looking for TMU capability..."));
    // The exception leaves the constructor before its closing line, while the two lines above show
    // how far it got.
    EXPECT_FALSE(Logged("End of TMU Router Initialization"));
}

} // namespace
