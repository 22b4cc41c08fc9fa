// Time sync on a link: the handshakes each direction mode runs, what the
// ports count of them (from 0 when time sync starts; a read clears a count,
// which stops at 0xFFFF) and the
// statistics they give the router below: offsets and frequency offsets from
// the routers' clocks, the cable's delay, the computation time stamp. Each
// fault of the link's time sync beside the conforming link.
//
//   [Host]
//     1 |  cable of 12.5 ns
//   [Device 1]  clock -30 PPM
//     3 |
//   [Device 2]  clock -45 PPM
#include "LinkBench.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/TmuRegisters.h"
#include "benchsim/file/BenchFile.h"

#include <cmath>

namespace linktimesynctest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint16_t kRouterTmu = model::kRouterTmuCapability;
constexpr std::uint16_t kAdapterTmu = model::kAdapterTmuCapability;
const Route kDevice1{1};
const Route kDevice2 = kDevice1.child(3);
constexpr double kTwoTo41 = 2199023255552.0;

enum class Mode
{
    Off,
    Bi,
    Uni,
    UniLowRes,
    Enhanced,
};

// A port's count dwords: TSNOS and Follow-Ups.
struct Counts
{
    std::uint32_t tsnos;
    std::uint32_t packets;
};

constexpr std::uint32_t Counted(std::uint32_t received, std::uint32_t sent) { return sent << 16 | received; }

// The statistics registers, read in one pass, in nanoseconds and PPM.
struct Statistics
{
    double offsetFromHost;
    double offsetFromAbove;
    double ppmFromHost;
    double ppmFromAbove;
    double delay;
    double stamp;
};

class LinkTimeSyncTest : public LinkBench
{
protected:
    void BuildChain(const char* fault = nullptr)
    {
        BenchBuilder builder;
        CableSpec cable;
        cable.delayNs = 12.5;
        builder.host().version(2).device(0, 1).version(2).cable(cable).tmu(Clock(-30)).device(1, 3).version(2).tmu(
            Clock(-45));
        Build(builder, fault);
    }
    static TmuSupport Clock(double ppm)
    {
        TmuSupport support;
        support.clockOffsetPpm = ppm;
        return support;
    }
    std::uint32_t RouterRead(const Route& route, std::uint16_t dword)
    {
        const std::optional<std::uint32_t> value = m_Client->readDword(route, Space::Router, 0, kRouterTmu + dword);
        EXPECT_TRUE(value) << route.text() << " TMU_RTR_CS_" << dword;
        return value.value_or(0);
    }
    void RouterWrite(const Route& route, std::uint16_t dword, std::uint32_t value)
    {
        EXPECT_TRUE(m_Client->writeDword(route, Space::Router, 0, kRouterTmu + dword, value));
    }
    std::uint64_t Qword(const Route& route, std::uint16_t low)
    {
        const std::uint64_t first = RouterRead(route, low);
        return first | std::uint64_t(RouterRead(route, static_cast<std::uint16_t>(low + 1))) << 32;
    }
    void AdapterWrite(const Route& route, std::uint8_t adapter, std::uint16_t dword, std::uint32_t value,
                      std::uint32_t mask)
    {
        Write(route, adapter, static_cast<std::uint16_t>(kAdapterTmu + dword), value, mask);
    }
    // Time sync on the link from the host's adapter 1, as a connection manager sets a mode:
    // the ports' settings and DTS cleared last.
    void SetMode(Mode mode)
    {
        const bool uni = mode == Mode::Uni || mode == Mode::UniLowRes;
        const std::uint32_t interval = mode == Mode::UniLowRes ? 1000 : 16;
        for (const Route& route : {kHost, kDevice1}) {
            AdapterWrite(route, 1, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, TMU_ADP_CS_6_DTS);
            AdapterWrite(route, 1, TMU_ADP_CS_3, uni ? TMU_ADP_CS_3_UDM : 0, TMU_ADP_CS_3_UDM);
            const bool enhanced = mode == Mode::Enhanced;
            AdapterWrite(route, 1, TMU_ADP_CS_8, enhanced ? TMU_ADP_CS_8_EUDM : 0, TMU_ADP_CS_8_EUDM);
            AdapterWrite(route, 1, TMU_ADP_CS_9, enhanced ? (16u << 16 | 255u << 8) : 0,
                         TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK | TMU_ADP_CS_9_DIRSWITCH_N_MASK);
        }
        RouterWrite(kHost, TMU_RTR_CS_3, mode == Mode::Off || !uni ? 0 : interval << 16);
        RouterWrite(kDevice1, TMU_RTR_CS_3, mode == Mode::Bi ? interval << 16 : 0);
        if (mode == Mode::Off)
            return;
        for (const Route& route : {kDevice1, kHost})
            AdapterWrite(route, 1, TMU_ADP_CS_6, 0, TMU_ADP_CS_6_DTS);
    }
    Counts CountsOf(const Route& route)
    {
        return {Read(route, 1, kAdapterTmu + TMU_ADP_CS_4), Read(route, 1, kAdapterTmu + TMU_ADP_CS_5)};
    }
    static double Nanoseconds(std::uint64_t units) { return static_cast<double>(static_cast<std::int64_t>(units)) / 65536; }
    static double Ppm(std::uint32_t frequency) { return static_cast<std::int32_t>(frequency) * 1e6 / kTwoTo41; }
    // TimeOffsetFromHR in nanoseconds.
    double OffsetFromHost(const Route& route) { return Nanoseconds(Qword(route, TMU_RTR_CS_4)); }
    double LocalTime(const Route& route)
    {
        const std::uint64_t low = Qword(route, TMU_RTR_CS_1);
        return static_cast<double>(low) / 65536 + (RouterRead(route, TMU_RTR_CS_3) & 0xFFFF) * 281474976710656.0;
    }
    Statistics Sample(const Route& route)
    {
        Statistics sample{};
        sample.offsetFromHost = Nanoseconds(Qword(route, TMU_RTR_CS_4));
        sample.offsetFromAbove = Nanoseconds(Qword(route, TMU_RTR_CS_6));
        sample.ppmFromHost = Ppm(RouterRead(route, TMU_RTR_CS_8));
        sample.ppmFromAbove = Ppm(RouterRead(route, TMU_RTR_CS_9));
        sample.delay = Nanoseconds(Qword(route, TMU_RTR_CS_10));
        const std::uint64_t low = Qword(route, TMU_RTR_CS_12);
        sample.stamp = static_cast<double>(low) / 65536 + (RouterRead(route, TMU_RTR_CS_14) & 0xFFFF) * 281474976710656.0;
        return sample;
    }
};

struct CountRow
{
    const char* name;
    Mode mode;
    const char* fault;
    Counts dfp;
    Counts ufp;
};

// 450 ms: 28125 handshakes at 16 us, 450 at 1000 us.
const CountRow kCountRows[] = {
    {"bi-directional", Mode::Bi, nullptr, {Counted(28125, 28125), Counted(0, 28125)},
     {Counted(28125, 28125), Counted(28125, 0)}},
    {"uni-directional", Mode::Uni, nullptr, {Counted(0, 28125), Counted(0, 28125)},
     {Counted(28125, 0), Counted(28125, 0)}},
    {"uni-directional LowRes", Mode::UniLowRes, nullptr, {Counted(0, 450), Counted(0, 450)},
     {Counted(450, 0), Counted(450, 0)}},
    {"enhanced: 255 inversed handshakes first, each followed up by the DFP", Mode::Enhanced, nullptr,
     {Counted(255, 28125), Counted(0, 28125)}, {Counted(28125, 255), Counted(28125, 0)}},
    {"enhanced, the inversed handshakes followed up by the UFP", Mode::Enhanced, "router.tmu.inversed_follow_up_from_ufp",
     {Counted(255, 28125), Counted(255, 27870)}, {Counted(28125, 255), Counted(27870, 255)}},
    {"enhanced, the inversed Delay Requests unanswered", Mode::Enhanced, "router.tmu.inversed_request_unanswered",
     {Counted(0, 28125), Counted(0, 27870)}, {Counted(28125, 0), Counted(27870, 0)}},
    {"bi-directional, no Follow-Ups", Mode::Bi, "router.tmu.follow_up_missing", {Counted(28125, 28125), Counted(0, 0)},
     {Counted(28125, 28125), Counted(0, 0)}},
    {"off", Mode::Off, nullptr, {0, 0}, {0, 0}},
    {"half rate", Mode::Bi, "router.tmu.time_sync_slow", {Counted(14062, 14062), Counted(0, 14062)},
     {Counted(14062, 14062), Counted(14062, 0)}},
    {"counting when off", Mode::Off, "router.tmu.counts_when_off", {Counted(0, 450), Counted(0, 450)},
     {Counted(450, 0), Counted(450, 0)}},
    {"one inversed handshake too many", Mode::Enhanced, "router.tmu.dirswitch_mismatch",
     {Counted(256, 28125), Counted(0, 28125)}, {Counted(28125, 256), Counted(28125, 0)}},
    {"one inversed handshake too few", Mode::Enhanced, "router.tmu.dirswitch_short",
     {Counted(254, 28125), Counted(0, 28125)}, {Counted(28125, 254), Counted(28125, 0)}},
    {"twice the rate", Mode::Bi, "router.tmu.time_sync_fast", {Counted(56250, 56250), Counted(0, 56250)},
     {Counted(56250, 56250), Counted(56250, 0)}},
    {"enhanced at twice the rate", Mode::Enhanced, "router.tmu.enhanced_interval_fast",
     {Counted(255, 56250), Counted(0, 56250)}, {Counted(56250, 255), Counted(56250, 0)}},
    {"the enhanced mode's rate fault leaves the other modes alone", Mode::Bi, "router.tmu.enhanced_interval_fast",
     {Counted(28125, 28125), Counted(0, 28125)}, {Counted(28125, 28125), Counted(28125, 0)}},
};

TEST_F(LinkTimeSyncTest, EachDirectionModeCountsItsHandshakesAtBothPorts)
{
    for (const CountRow& row : kCountRows) {
        SCOPED_TRACE(row.name);
        BuildChain(row.fault);
        SetMode(row.mode);
        CountsOf(kHost);
        CountsOf(kDevice1);
        m_Clock.advance(450ms);
        const Counts dfp = CountsOf(kHost);
        const Counts ufp = CountsOf(kDevice1);
        // The device's counts were read after the host's, at the same clock time.
        EXPECT_EQ(dfp.tsnos, row.dfp.tsnos);
        EXPECT_EQ(dfp.packets, row.dfp.packets);
        EXPECT_EQ(ufp.tsnos, row.ufp.tsnos);
        EXPECT_EQ(ufp.packets, row.ufp.packets);
        EXPECT_EQ(CountsOf(kHost).tsnos, 0u) << "a read clears the count";
    }
}

TEST_F(LinkTimeSyncTest, ACountStopsAt0xFFFFAndTheDirSwitchNCountStaysAsItWas)
{
    BuildChain();
    SetMode(Mode::Enhanced);
    m_Clock.advance(2s);
    EXPECT_EQ(CountsOf(kHost).tsnos, Counted(255, 0xFFFF));
    EXPECT_EQ(CountsOf(kDevice1).tsnos, Counted(0xFFFF, 255));
}

TEST_F(LinkTimeSyncTest, CountsStartFrom0WhenTimeSyncLeavesOff)
{
    // Off, counting stray handshakes nobody reads; bi-directional then counts from 0.
    BuildChain("router.tmu.counts_when_off");
    SetMode(Mode::Off);
    m_Clock.advance(450ms);
    SetMode(Mode::Bi);
    m_Clock.advance(450ms);
    EXPECT_EQ(CountsOf(kHost).tsnos, Counted(28125, 28125));
    EXPECT_EQ(CountsOf(kDevice1).packets, Counted(28125, 0));
}

TEST_F(LinkTimeSyncTest, CountsStartFrom0WhenTheEnhancedModeIsEnabled)
{
    // Uni-directional, unread; then both ports' enhanced mode on, time sync never off between.
    BuildChain();
    SetMode(Mode::Uni);
    m_Clock.advance(450ms);
    for (const Route& route : {kHost, kDevice1}) {
        AdapterWrite(route, 1, TMU_ADP_CS_9, 16u << 16 | 255u << 8,
                     TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK | TMU_ADP_CS_9_DIRSWITCH_N_MASK);
        AdapterWrite(route, 1, TMU_ADP_CS_8, TMU_ADP_CS_8_EUDM, TMU_ADP_CS_8_EUDM);
    }
    m_Clock.advance(450ms);
    EXPECT_EQ(CountsOf(kHost).tsnos, Counted(255, 28125)) << "DirSwitchN inversed handshakes since the start";
    EXPECT_EQ(CountsOf(kDevice1).tsnos, Counted(28125, 255));
}

TEST_F(LinkTimeSyncTest, CountsRunOnWhileTimeSyncKeepsRunning)
{
    // Bi-directional at 16 us, then at 1000 us: the interval changes, time sync runs on.
    BuildChain();
    SetMode(Mode::Bi);
    m_Clock.advance(450ms);
    RouterWrite(kDevice1, TMU_RTR_CS_3, 1000u << 16);
    m_Clock.advance(450ms);
    EXPECT_EQ(CountsOf(kHost).tsnos, Counted(28125 + 450, 28125 + 450));
}

TEST_F(LinkTimeSyncTest, TheRouterBelowTakesItsStatisticsAtHandshakes)
{
    BuildChain();
    EXPECT_EQ(Sample(kDevice1).offsetFromHost, 0) << "nothing before time sync runs";
    SetMode(Mode::Bi);
    m_Clock.advance(1s);
    const Statistics first = Sample(kDevice1);
    m_Clock.advance(10s);
    const Statistics later = Sample(kDevice1);
    // The device's clock runs 30 PPM slow: the host's time pulls ahead by 30 us a second.
    EXPECT_NEAR(later.offsetFromHost - first.offsetFromHost, 300000, 1);
    EXPECT_EQ(later.offsetFromHost, later.offsetFromAbove) << "below the host, the DFP is the HR";
    EXPECT_NEAR(later.ppmFromHost, -30, 1e-6);
    EXPECT_EQ(later.ppmFromHost, later.ppmFromAbove);
    EXPECT_EQ(later.delay, 12.5) << "the cable's delay";
    EXPECT_NEAR(later.stamp - first.stamp, 10e9 * (1 - 30e-6), 20000) << "the Local Time of the last handshake";
    const Statistics host = Sample(kHost);
    EXPECT_EQ(host.offsetFromHost, 0) << "the host router computes none";
    EXPECT_EQ(host.ppmFromHost, 0);
    EXPECT_EQ(host.delay, 0);
    EXPECT_EQ(host.stamp, 0);

    // Uni-directional handshakes measure no delay: the last measurement stays.
    SetMode(Mode::Uni);
    m_Clock.advance(1s);
    EXPECT_EQ(Sample(kDevice1).delay, 12.5);
    // Off: the statistics stay as the last handshake left them.
    SetMode(Mode::Off);
    const double stopped = Sample(kDevice1).offsetFromHost;
    m_Clock.advance(5s);
    EXPECT_EQ(Sample(kDevice1).offsetFromHost, stopped);
}

TEST_F(LinkTimeSyncTest, TheSecondHopsOffsetFromItsDFPFollowsBothClocks)
{
    BuildChain();
    SetMode(Mode::Bi);
    AdapterWrite(kDevice1, 3, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, TMU_ADP_CS_6_DTS);
    AdapterWrite(kDevice2, 1, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS, TMU_ADP_CS_6_DTS);
    RouterWrite(kDevice2, TMU_RTR_CS_3, 16u << 16);
    AdapterWrite(kDevice2, 1, TMU_ADP_CS_6, 0, TMU_ADP_CS_6_DTS);
    AdapterWrite(kDevice1, 3, TMU_ADP_CS_6, 0, TMU_ADP_CS_6_DTS);
    m_Clock.advance(1s);
    const Statistics first = Sample(kDevice2);
    m_Clock.advance(10s);
    const Statistics later = Sample(kDevice2);
    EXPECT_NEAR(later.offsetFromHost - first.offsetFromHost, 450000, 1);
    EXPECT_NEAR(later.offsetFromAbove - first.offsetFromAbove, 150000, 1);
    EXPECT_NEAR(later.ppmFromHost, -45, 1e-6);
    EXPECT_NEAR(later.ppmFromAbove, -15, 1e-6);
    EXPECT_EQ(later.delay, 5) << "a cable of the model's own delay";
}

TEST_F(LinkTimeSyncTest, ARecordReadInRisingOrderBelongsToOneHandshake)
{
    BuildChain();
    SetMode(Mode::Bi);
    m_Clock.advance(1s);
    // A millisecond between the reads: 30 ns of offset each.
    std::uint32_t record[4];
    for (std::uint16_t i = 0; i < 4; ++i) {
        record[i] = RouterRead(kDevice1, static_cast<std::uint16_t>(TMU_RTR_CS_4 + i));
        m_Clock.advance(1ms);
    }
    EXPECT_EQ(record[0], record[2]) << "TimeOffsetFromHR and FromDFP of one handshake";
    EXPECT_EQ(record[1], record[3]);
    const double latched = static_cast<double>(std::uint64_t(record[1]) << 32 | record[0]) / 65536;
    EXPECT_NEAR(OffsetFromHost(kDevice1) - latched, 4 * 30, 1) << "a new pass reads a later handshake";
}

struct FaultRow
{
    const char* name;
    const char* fault;
    // The device's statistics 1.5 s and 21.5 s after bi-directional time sync started.
    void (*check)(const Statistics& early, const Statistics& late);
};

const FaultRow kFaultRows[] = {
    {"conforming", nullptr,
     [](const Statistics& early, const Statistics& late) {
         EXPECT_NEAR(late.offsetFromHost - early.offsetFromHost, 600000, 1);
         EXPECT_EQ(late.offsetFromHost, late.offsetFromAbove);
         EXPECT_NEAR(early.ppmFromHost, -30, 1e-6);
         EXPECT_NEAR(late.ppmFromHost, -30, 1e-6);
         EXPECT_EQ(late.delay, 12.5);
         EXPECT_NEAR(late.stamp - early.stamp, 20e9 * (1 - 30e-6), 20000);
     }},
    {"offsets zero", "router.tmu.offsets_zero",
     [](const Statistics&, const Statistics& late) {
         EXPECT_EQ(late.offsetFromHost, 0);
         EXPECT_EQ(late.offsetFromAbove, 0);
         EXPECT_EQ(late.ppmFromHost, 0);
         EXPECT_EQ(late.ppmFromAbove, 0);
     }},
    {"offsets from the DFP apart", "router.tmu.dfp_offsets_differ",
     [](const Statistics&, const Statistics& late) {
         EXPECT_EQ(late.offsetFromAbove - late.offsetFromHost, 100);
         EXPECT_NEAR(late.ppmFromAbove - late.ppmFromHost, 1000 * 1e6 / kTwoTo41, 1e-9);
     }},
    {"a step every 20 s", "router.tmu.offset_jumps",
     [](const Statistics& early, const Statistics& late) {
         EXPECT_NEAR(late.offsetFromHost - early.offsetFromHost, 600000 + 100000, 1);
         EXPECT_EQ(late.offsetFromHost, late.offsetFromAbove);
     }},
    {"frequency swinging 2 PPM", "router.tmu.freq_offset_unstable",
     [](const Statistics& early, const Statistics& late) {
         EXPECT_NEAR(early.ppmFromHost, -32, 1e-6) << "second 1";
         EXPECT_NEAR(late.ppmFromHost, -32, 1e-6) << "second 21";
         EXPECT_EQ(late.ppmFromHost, late.ppmFromAbove);
     }},
    {"frequency sign inverted", "router.tmu.freq_offset_sign_inverted",
     [](const Statistics&, const Statistics& late) {
         EXPECT_NEAR(late.ppmFromHost, 30, 1e-6);
         EXPECT_NEAR(late.ppmFromAbove, 30, 1e-6);
     }},
    {"delay drifting", "router.tmu.delay_drifts",
     [](const Statistics& early, const Statistics& late) {
         EXPECT_NEAR(early.delay, 12.5 * 1.015, 1e-3);
         EXPECT_NEAR(late.delay, 12.5 * 1.215, 1e-3);
     }},
    {"computation time stamp frozen", "router.tmu.computation_stamp_frozen",
     [](const Statistics& early, const Statistics& late) {
         EXPECT_EQ(late.stamp, early.stamp);
         EXPECT_GT(early.stamp, 0);
     }},
    {"local time counter fast", "router.tmu.local_time_fast",
     [](const Statistics& early, const Statistics& late) {
         EXPECT_NEAR(late.offsetFromHost - early.offsetFromHost, 600000, 1) << "the offsets follow the clock";
         EXPECT_NEAR(late.stamp - early.stamp, 20e9 * (1 - 30e-6) * 1.015, 20000) << "the stamp is the counter's";
     }},
};

TEST_F(LinkTimeSyncTest, EachStatisticsFaultBesideTheConformingDevice)
{
    for (const FaultRow& row : kFaultRows) {
        SCOPED_TRACE(row.name);
        BuildChain(row.fault);
        SetMode(Mode::Bi);
        m_Clock.advance(1500ms);
        const Statistics early = Sample(kDevice1);
        m_Clock.advance(20s);
        row.check(early, Sample(kDevice1));
    }
}

TEST_F(LinkTimeSyncTest, TheLocalTimeRunsOnTheRoutersClock)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.tmu.local_time_fast"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        BuildChain(fault);
        const double start = LocalTime(kDevice1);
        const double host = LocalTime(kHost);
        m_Clock.advance(1s);
        EXPECT_NEAR(LocalTime(kHost) - host, 1e9, 0.01) << "the host router's clock is the bench's";
        EXPECT_NEAR(LocalTime(kDevice1) - start, 1e9 * (1 - 30e-6) * (fault ? 1.015 : 1), 0.01);
    }
}

TEST(LinkTimeSyncFile, TheBenchFileGivesTheRoutersClocksAndTheCablesDelay)
{
    ManualClock clock;
    ClockOverride installed(clock);
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"version": 2}},
        "devices": [{"at": [1], "version": 2, "tmu": {"clockOffsetPpm": 40.5},
                     "link": {"cable": {"delayNs": 7.25}}}]
    })", "tmu.json").buildUnique();
    Fabric& fabric = *bench->find<Fabric>();
    clock.advance(1s);
    const auto local = [&] {
        return fabric.peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_1).value() |
               std::uint64_t(fabric.peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_2).value()) << 32;
    };
    const std::uint64_t before = local();
    clock.advance(1s);
    EXPECT_NEAR(static_cast<double>(local() - before) / 65536, 1e9 * (1 + 40.5e-6), 0.01);
    // Bi-directional time sync at 16 us on the link, which follows any access to a port's TMU.
    ASSERT_TRUE(fabric.poke(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_3, 16u << 16));
    ASSERT_TRUE(fabric.peek(kDevice1, Space::Adapter, 1, kAdapterTmu + TMU_ADP_CS_4));
    clock.advance(1ms);
    EXPECT_EQ(fabric.peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_10), std::uint32_t(7.25 * 65536));
}

} // namespace linktimesynctest
