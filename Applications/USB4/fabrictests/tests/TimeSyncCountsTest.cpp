// The local time check and the port check on bench routers whose clock the
// test drives: each wait of the check moves the clock as the row says (a
// stalled Local Time, one 1.5 % fast, one long interval), or leaves the port
// counts of a window; the rate rule on either side of its minimum; and the
// port check against the bench's own counts with TMU off and in the enhanced
// mode, beside their faults.
//
//   [Host] version 2 -1- [Device] version 2 (clock on time)
#include "BenchTopologyIds.h"
#include "TimeSyncBench.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace timesynccounts {

using namespace std::chrono_literals;

constexpr const char* kDevice = "0 0 0 0 0 0 1";
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
constexpr unsigned kAdapterTmu = 0x14;

// The fixture's clock, each of whose sleeps the test turns into what it likes.
class DrivenSleeps : public ClockSource
{
public:
    DrivenSleeps(PollingClock& clock, std::function<void(Clock::duration)> sleep)
        : m_Clock(clock), m_Sleep(std::move(sleep))
    {
    }
    time_point now() override { return m_Clock.now(); }
    void sleep_for(duration length) override { m_Sleep(length); }
    duration real_wait(duration left) override { return m_Clock.real_wait(left); }

private:
    PollingClock& m_Clock;
    std::function<void(Clock::duration)> m_Sleep;
};

class TimeSyncCounts : public TimeSyncBenchTest
{
protected:
    // A router read directly, without enumeration: the routers' topology IDs written as it leaves them.
    TimeSyncRouter& Router(const char* route, SETUP_ROUTER_ROLE role)
    {
        benchtest::WriteTopologyIds(TheFabric());
        m_setupRouters.push_back(std::make_unique<::Router>(role, 1));
        m_setupRouters.back()->m_topologyId = RouteString(route);
        m_routers.push_back(std::make_unique<TimeSyncRouter>(m_setupRouters.back().get()));
        return *m_routers.back();
    }
    std::size_t Requirement(const std::string& number) const { return Count("(USB4: " + number + ")"); }

    std::vector<std::unique_ptr<::Router>> m_setupRouters;
    std::vector<std::unique_ptr<TimeSyncRouter>> m_routers;
};

struct LocalTimeRow
{
    const char* name;
    // How far the clock moves in the check's n-th wait of a second.
    std::function<Clock::duration(int)> waited;
    bool passes;
    // Each of the pair 956, 957.
    std::size_t requirements;
    const char* line;
};

const std::vector<LocalTimeRow>& LocalTimeRows()
{
    static const std::vector<LocalTimeRow> rows = {
        {"a Local Time on time", [](int) { return Clock::duration(1s); }, true, 0,
         "Local Time Consistency check passed."},
        // Every cycle and the average.
        {"a stalled Local Time", [](int) { return Clock::duration::zero(); }, false, 61,
         "Expected Average Time Diff: 1 [s], actual: 0.0000 [s], average error: 1.0000 >= 0.0100"},
        // Within each cycle's 2 %, beyond the average's 1 %.
        {"a Local Time 1.5 % fast", [](int) { return Clock::duration(1015ms); }, false, 1,
         "Expected Average Time Diff: 1 [s], actual: 1.0150 [s], average error: 0.0150 >= 0.0100"},
        // The cycle fails, the average of 1.0005 s does not.
        {"one interval of 1.03 s", [](int n) { return Clock::duration(n == 10 ? 1030ms : 1000ms); }, false, 1,
         "Expected Average Time Diff: 1 [s], actual: 1.0300 [s], delta error: 0.0300 >= 0.0200"},
    };
    return rows;
}

TEST_F(TimeSyncCounts, TheLocalTimeCheckJudgesEachSecondAndTheirAverage)
{
    for (const LocalTimeRow& row : LocalTimeRows()) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Open(SingleEndpointBench(), SD_HOST_DFP_TMU_01);
        TimeSyncRouter& router = Router(kDevice, ROLE_DEVICE_COMPLIANT);
        ClearLines();
        m_clock.m_Ticking = false;
        engine.m_localTimeReadDelay = 1000000;
        int waits = 0;
        DrivenSleeps driven(m_clock, [&](Clock::duration) { m_clock.advance(row.waited(++waits)); });
        TEST_STATUS result = 0;
        {
            ClockOverride installed(driven);
            result = engine.validateLocalTimeConsistency(router);
        }
        m_clock.m_Ticking = true;
        EXPECT_EQ(waits, 60);
        EXPECT_EQ(result, row.passes ? 0u : TEST_STATUS_FAIL);
        EXPECT_EQ(Requirement("7.1.2.1.4"), row.requirements);
        EXPECT_EQ(Requirement("7.1.2.1.5"), row.requirements);
        EXPECT_TRUE(Logged(row.line)) << row.line;
        EXPECT_EQ(Logged("Local Time Consistency check passed."), row.passes);
    }
}

struct WindowCounts
{
    unsigned short rxTsnos;
    unsigned short txTsnos;
    unsigned short rxPackets;
    unsigned short txPackets;
};

struct RateRow
{
    const char* name;
    TimeSync::TMUMode mode;
    TimeSync::PortType type;
    WindowCounts counts;
    // The requirement each window fails, if any.
    const char* requirement;
    const char* line;
};

// HiFi asks for 40000 a second: 18000 in a window of 450 ms; LowRes 500: 225.
const RateRow kRateRows[] = {
    {"HiFi at the minimum", TimeSync::BI_HIFI, TimeSync::DFP, {18000, 18000, 0, 18000}, nullptr,
     "\nValidating Stat Sub #11 - Port Statistics for Bi-Directional DFP ..."},
    {"bi-directional Delay Responses one short", TimeSync::BI_HIFI, TimeSync::DFP, {18000, 17999, 0, 18000},
     "7.3.1.1.3", "TX TSNOS per second: 39998  Expected Min: 40000"},
    {"bi-directional Delay Requests one short", TimeSync::BI_HIFI, TimeSync::DFP, {17999, 18000, 0, 18000},
     "7.3.1.1.2", "RX TSNOS per second: 39998  Expected Min: 40000"},
    {"bi-directional Follow-Ups one short", TimeSync::BI_HIFI, TimeSync::DFP, {18000, 18000, 0, 17999}, "7.3.1.1.4",
     "TX Packets per second: 39998  Expected Min: 40000"},
    {"bi-directional UFP's Delay Requests one short", TimeSync::BI_HIFI, TimeSync::UFP, {18000, 17999, 18000, 0},
     "7.3.1.1.2", "\nValidating Stat Sub #12 - Port Statistics for Bi-Directional UFP ..."},
    {"uni-directional UFP's TSNOS one short", TimeSync::UNI_HIFI, TimeSync::UFP, {17999, 0, 18000, 0}, "7.3.1.2.2",
     "\nValidating Stat Sub #14 - Port Statistics for Uni-Directional UFP ..."},
    {"uni-directional UFP's Follow-Ups one short", TimeSync::UNI_HIFI, TimeSync::UFP, {18000, 0, 17999, 0},
     "7.3.1.2.3", "RX Packets per second: 39998  Expected Min: 40000"},
    {"LowRes at the minimum", TimeSync::UNI_LOWRES, TimeSync::DFP, {0, 225, 0, 225}, nullptr,
     "\nValidating Stat Sub #13 - Port Statistics for Uni-Directional DFP ..."},
    {"LowRes one short", TimeSync::UNI_LOWRES, TimeSync::DFP, {0, 224, 0, 225}, "7.3.1.2.2",
     "TX TSNOS per second: 498  Expected Min: 500"},
    {"enhanced Follow-Ups one short", TimeSync::ENHANCED_UNI_HIFI, TimeSync::UFP, {18000, 0, 17999, 0}, "7.3.1.3.2.2",
     "\nValidating Stat Sub #17 - Port Statistics for Enhanced Uni-Directional UFP ..."},
    {"a second port: no rate", TimeSync::BI_HIFI, TimeSync::DFP2, {0, 0, 0, 0}, nullptr,
     "Validating DFP2 port (adapter 1) statistics on HOST_UUT ..."},
    {"TMU off: nothing counted", TimeSync::TMU_OFF, TimeSync::DFP, {0, 0, 0, 0}, nullptr, "Port Statistics check passed."},
    {"TMU off: a Follow-Up counted", TimeSync::TMU_OFF, TimeSync::UFP, {0, 0, 1, 0}, "7.6.1.1",
     "Port statistics are not equal 0 in TMU OFF mode"},
};

TEST_F(TimeSyncCounts, EachWindowsRateAgainstTheModesMinimum)
{
    for (const RateRow& row : kRateRows) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Open(SingleEndpointBench(), SD_HOST_DFP_TMU_01, row.mode);
        TimeSyncPort port(Router(kHostRoute, ROLE_HOST_UUT), row.type, 1);
        ClearLines();
        int windows = 0;
        // Each wait of 450 ms leaves the window's counts in the port's registers.
        DrivenSleeps driven(m_clock, [&](Clock::duration length) {
            m_clock.advance(length);
            ++windows;
            Poke(kHostRoute, false, 1, kAdapterTmu + 4, std::uint32_t(row.counts.txTsnos) << 16 | row.counts.rxTsnos);
            Poke(kHostRoute, false, 1, kAdapterTmu + 5,
                 std::uint32_t(row.counts.txPackets) << 16 | row.counts.rxPackets);
        });
        TEST_STATUS result = 0;
        {
            ClockOverride installed(driven);
            result = engine.validatePortStatistics(port);
        }
        EXPECT_EQ(windows, 10);
        EXPECT_EQ(result, row.requirement == nullptr ? 0u : TEST_STATUS_FAIL);
        EXPECT_EQ(Count("(USB4: "), row.requirement == nullptr ? 0u : 10u) << "one per window";
        if (row.requirement != nullptr) {
            EXPECT_EQ(Requirement(row.requirement), 10u);
        }
        EXPECT_TRUE(Logged(row.line)) << row.line;
    }
}

TEST_F(TimeSyncCounts, AnInterDomainPortNeedsFollowUpsButNoRequirement)
{
    TimeSync& engine = Open(SingleEndpointBench(), SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI);
    TimeSyncPort port(Router(kHostRoute, ROLE_HOST_UUT), TimeSync::INTER_DOMAIN_RESPONDER, 1);
    ClearLines();
    EXPECT_EQ(engine.validatePortStatistics(port), TEST_STATUS_FAIL);
    EXPECT_EQ(Count("RX Packets per second: 0  Expected: > 0"), 10u);
    EXPECT_EQ(Count("(USB4: "), 0u);
    EXPECT_FALSE(Logged("Validating Stat Sub #"));
}

struct BenchPortRow
{
    const char* name;
    const char* fault;
    TimeSync::TMUMode mode;
    // The check runs on both ports after the engine switched TMU to this mode.
    TimeSync::TMUMode checkedIn;
    const char* requirement;
    std::size_t times;
    const char* line;
};

const BenchPortRow kBenchPortRows[] = {
    {"TMU off", nullptr, TimeSync::BI_HIFI, TimeSync::TMU_OFF, nullptr, 0, "RX TSNOS: 0 | TX TSNOS: 0"},
    {"TMU off, still counting", "router.tmu.counts_when_off", TimeSync::BI_HIFI, TimeSync::TMU_OFF, "7.6.1.1", 20,
     "Port statistics are not equal 0 in TMU OFF mode"},
    {"enhanced", nullptr, TimeSync::ENHANCED_UNI_HIFI, TimeSync::ENHANCED_UNI_HIFI, nullptr, 0,
     "Initial Cycle : RX TSNOS: 255 | TX TSNOS: "},
    {"enhanced, DirSwitchN differing", "router.tmu.dirswitch_mismatch", TimeSync::ENHANCED_UNI_HIFI,
     TimeSync::ENHANCED_UNI_HIFI, "7.3.1.3.1.1", 2, "TX TSNOS: 256 is not equal DirSwitchN: 255"},
    {"enhanced, one inversed handshake short of DirSwitchN", "router.tmu.dirswitch_short", TimeSync::ENHANCED_UNI_HIFI,
     TimeSync::ENHANCED_UNI_HIFI, "7.3.1.3.1.1", 2, "TX TSNOS: 254 is not equal DirSwitchN: 255"},
};

TEST_F(TimeSyncCounts, ThePortsOfABenchLinkCountAsTheirModeAsks)
{
    for (const BenchPortRow& row : kBenchPortRows) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder = SingleEndpointBench();
        if (row.fault != nullptr)
            builder.fault(row.fault);
        TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, row.mode);
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        if (row.checkedIn != row.mode)
            engine.changeTMUMode(row.checkedIn, true);
        ClearLines();
        const TEST_STATUS dfp = engine.validatePortStatistics(*engine.getTSPort(TimeSync::DFP));
        const TEST_STATUS ufp = engine.validatePortStatistics(*engine.getTSPort(TimeSync::UFP));
        EXPECT_EQ(dfp | ufp, row.requirement == nullptr ? 0u : TEST_STATUS_FAIL);
        if (row.requirement != nullptr) {
            EXPECT_EQ(Requirement(row.requirement), row.times);
        }
        EXPECT_EQ(Count("(USB4: "), row.times);
        EXPECT_TRUE(Logged(row.line)) << row.line;
        engine.finishTest(false);
    }
}

} // namespace timesynccounts
