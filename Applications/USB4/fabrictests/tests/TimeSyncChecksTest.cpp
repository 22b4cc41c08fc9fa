// The checks of a router's TMU statistics series on constructed series: a
// conforming series of each router kind passes, and each single mutation
// fails the rule that looks for it with its requirement, as often as the
// rule says; their limits on either side.
#include "TimeSyncBench.h"

#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace timesyncchecks {

using Series = std::vector<TMU_CAP_STATISTICS_REGISTERS>;

// Time values count 1/65536 ns, so a second is 65536 * 10^9 units.
constexpr double kTimeUnitsPerSecond = 65536.0 * 1e9;
// Frequency offsets count 2^-41, and 2199023255552 is 2^41: one PPM is about 2199023 units.
constexpr double kFrequencyUnitsPerPpm = 2199023255552.0 / 1e6;
// A device 35 PPM slow: its time offset from the host router grows 35 us a second, its frequency
// offset is -35 PPM, its cable 12.5 ns long, its computation time stamp a second on each sample.
constexpr double kDriftNsPerSecond = 35000;
constexpr double kFirstOffsetNs = 5000000;
constexpr double kFrequency = -35 * kFrequencyUnitsPerPpm;
constexpr double kDelayNs = 12.5;
// Starts at 1000 seconds because a time stamp of 0 is itself a fault on routers other than the
// host.
constexpr double kFirstStamp = 1000 * kTimeUnitsPerSecond;

enum RouterKind : std::uint8_t
{
    kHost = 0,
    kDevice = 1,
    kHub = 2,
    kInterDomainHost = 3,
};

// Gives 61 samples, the number the time offset check asks for. A host router's stay all zero. An
// inter-domain host gets its own three fields and leaves the ordinary ones at 0. Devices and hubs
// get equal offsets from the host router and from the DFP, as the checks demand at depth 1, so a
// mutation of one of the two alone breaks that equality.
Series ConformingSeries(std::uint8_t kind)
{
    Series series(61, TMU_CAP_STATISTICS_REGISTERS{});
    if (kind == kHost)
        return series;
    for (std::size_t n = 0; n < series.size(); ++n) {
        TMU_CAP_STATISTICS_REGISTERS& sample = series[n];
        const double offset = kFirstOffsetNs + kDriftNsPerSecond * static_cast<double>(n);
        const double stamp = kFirstStamp + kTimeUnitsPerSecond * static_cast<double>(n);
        if (kind == kInterDomainHost) {
            sample.timeOffsetFromInterDomainHR = offset;
            sample.freqOffsetFromInterDomainHR = kFrequency;
            sample.interDomainComputationTimestamp = stamp;
            continue;
        }
        sample.timeOffsetFromHR = sample.timeOffsetFromDFP = offset;
        sample.freqOffsetFromHR = sample.freqOffsetFromDFP = kFrequency;
        sample.propagationDelay = kDelayNs;
        sample.computationTimestamp = stamp;
    }
    return series;
}

// Runs the series checks on samples built in memory. The installed bench is there for the engine
// and the router objects; the samples never come from it.
class TimeSyncChecks : public TimeSyncBenchTest
{
protected:
    void SetUp() override
    {
        BenchBuilder builder = SingleEndpointBench();
        Install(builder);
        m_setupRouter = std::make_unique<Router>(ROLE_DEVICE_COMPLIANT, 1);
        m_setupRouter->m_topologyId = RouteString("0 0 0 0 0 0 1");
        m_router = std::make_unique<TimeSyncRouter>(m_setupRouter.get());
        m_engine = std::make_unique<TimeSync>(SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT,
                                              TimeSync::KEEP_TMU_MODE, TimeSync::UNIFORM, nullptr);
    }
    // Changes and returns the one router of the fixture, so a second call also alters what an
    // earlier reference sees.
    TimeSyncRouter& RouterOf(std::uint8_t kind, std::uint8_t depth)
    {
        m_router->m_routerKind = kind;
        m_router->m_depth = depth;
        return *m_router;
    }
    // The series checks as the statistics collector runs them; whether every one passed.
    bool RunSeriesChecks(TimeSyncRouter& router, const Series& series)
    {
        // All five checks run before any status is looked at. A failure in one does not stop the
        // others, so the requirement counts cover the whole series.
        TimeSync& engine = *m_engine;
        const TEST_STATUS statuses[] = {engine.validateTimeOffset(router, series),
                                        engine.validateFrequencyOffset(router, series),
                                        engine.validateFreqTimeCorrelation(router, series),
                                        engine.validatePropagationDelay(router, series),
                                        engine.validateComputationTimestamp(router, series)};
        bool passed = true;
        for (const TEST_STATUS status : statuses) {
            // A check may answer 0 or fail; any other status, such as an abort, is an error of its
            // own and not just a series that did not pass.
            EXPECT_TRUE(status == 0 || status == TEST_STATUS_FAIL) << status;
            passed = passed && status == 0;
        }
        return passed;
    }
    // The closing bracket belongs to the search text: without it a number would also match longer
    // ones that begin with it.
    std::size_t Requirement(const std::string& number) const { return Count("(USB4: " + number + ")"); }

    // Declared before m_router, which was given its raw pointer: members are destroyed in reverse
    // order, so the pointer stays valid as long as m_router lives.
    std::unique_ptr<Router> m_setupRouter;
    std::unique_ptr<TimeSyncRouter> m_router;
};

struct MutationRow
{
    const char* name;
    std::uint8_t kind;
    std::uint8_t depth;
    std::function<void(Series&)> mutate;
    // Requirement numbers and how often each is logged; none: the series passes.
    std::vector<std::pair<const char*, std::size_t>> requirements;
    const char* line;
};

// The frequency offset that puts one sample `ppm` away from the others.
double FrequencyOff(double ppm) { return kFrequency + ppm * kFrequencyUnitsPerPpm; }

const std::vector<MutationRow>& MutationRows()
{
    // Where a limit exists, two rows sit just inside and just outside it. The logged line shows
    // that the intended rule did the work, also for rows that pass.
    static const std::vector<MutationRow> rows = {
        {"a conforming device", kDevice, 1, [](Series&) {}, {}, "Time Offset check passed."},
        {"a conforming hub below the host's first hop", kHub, 2, [](Series& s) { s[7].timeOffsetFromDFP += 40; }, {},
         "Computation Timestamp check passed."},
        {"a conforming host router: all zero, the correlation not a number", kHost, 0, [](Series&) {}, {},
         "Time/Frequency Offsets Correlation check passed."},
        {"a conforming inter-domain host", kInterDomainHost, 0, [](Series&) {}, {},
         "Validating Stat Sub #10 - Correlation between Inter-Domain Frequency and Inter-Domain Time Offsets ..."},
        {"time stamps 4.9999 % off a second", kDevice, 1,
         [](Series& s) {
             // Moving every stamp from sample 5 on stretches a single interval, the one from
             // sample 4 to 5. Moving sample 5 alone would also shorten the next interval.
             for (std::size_t n = 5; n < s.size(); ++n)
                 s[n].computationTimestamp += 0.049999 * kTimeUnitsPerSecond;
         },
         {}, "delta: 4.9999 [%]"},
        {"time stamps 5.0001 % off a second", kDevice, 1,
         [](Series& s) {
             for (std::size_t n = 5; n < s.size(); ++n)
                 s[n].computationTimestamp += 0.050001 * kTimeUnitsPerSecond;
         },
         {{"7.3.1.1.5", 1}}, "Computation Timestamp deviation is too large: 5.0001 > 5.0000 "},
        {"a host router's time stamp set", kHost, 0, [](Series& s) { s[3].computationTimestamp = 1; },
         {{"7.3.1.1.5", 1}}, " Computation Timestamp on depth 0 != 0 "},
        {"an inter-domain host's time stamps 0", kInterDomainHost, 0,
         [](Series& s) {
             // All 61 stamps are 0 but the fault is logged 10 times: this check works on 11
             // samples, the number the last test shows it asks for, and so on 10 intervals.
             for (auto& sample : s)
                 sample.interDomainComputationTimestamp = 0;
         },
         {{"7.4.2.3.1", 10}}, "INTER-DOMAIN Computation Timestamp = 0 "},
        {"the slope changing 1.99 %", kDevice, 1,
         [](Series& s) {
             // The step into sample 2 grows by 3.98 %. Averaged with the unchanged step before it,
             // that is (1 + 1.0398) / 2 = 1.0199, a change of 1.99 % and just within the limit of
             // 2 %.
             s[2].timeOffsetFromHR += 0.0398 * kDriftNsPerSecond;
             // The DFP offset follows, or the equality rule at depth 1 would fail as well.
             s[2].timeOffsetFromDFP = s[2].timeOffsetFromHR;
         },
         {}, "Average slope change ratio: 1.0199"},
        {"the slope changing 2.01 %", kDevice, 1,
         [](Series& s) {
             // Here the average is (1 + 1.0402) / 2 = 1.0201, just past the limit.
             s[2].timeOffsetFromHR += 0.0402 * kDriftNsPerSecond;
             s[2].timeOffsetFromDFP = s[2].timeOffsetFromHR;
         },
         {{"7.4.1.6", 1}, {"7.4.1.7", 1}}, "Slope change ratio (avgSlopeDrift) too big."},
        {"below the host, the offset from the DFP apart in one sample", kDevice, 1,
         [](Series& s) { s[9].timeOffsetFromDFP += 1; }, {{"7.1.2.2.2", 1}},
         "Time offset from HR != Time offset from DFP: "},
        {"below the host, the frequency from the DFP apart in one sample", kDevice, 1,
         [](Series& s) { s[9].freqOffsetFromDFP += 1; }, {{"7.1.2.3.2", 1}},
         "Frequency offset from HR != Frequency offset from DFP at depth 1: "},
        {"a device's time offset 0 in one sample", kDevice, 2, [](Series& s) { s[30].timeOffsetFromHR = 0; },
         // The sample drags the slope of its cycle and the next one's ratio.
         {{"7.1.2.2.2", 1}, {"7.4.1.6", 2}, {"7.4.1.7", 2}}, "Time offset from  HR = 0 "},
        {"a device's frequency offset 0 in one sample", kDevice, 2, [](Series& s) { s[30].freqOffsetFromHR = 0; },
         // Far from the others' average, too.
         {{"7.1.2.3.2", 1}, {"7.4.1.1", 1}, {"7.4.1.2", 1}, {"7.4.1.3", 1}, {"7.4.1.4", 1}},
         "Frequency offset from  HR = 0 "},
        // The slope the sample makes falls back to 0 in the next cycle.
        {"a host router's time offset set", kHost, 0, [](Series& s) { s[4].timeOffsetFromHR = 1; },
         {{"7.1.2.2.2", 1}, {"7.4.1.6", 1}, {"7.4.1.7", 1}}, "Time offset from  HR on depth 0 != 0 "},
        {"a sample 1.5 PPM off the others' frequency", kDevice, 1,
         [](Series& s) { s[20].freqOffsetFromHR = s[20].freqOffsetFromDFP = FrequencyOff(1.5); },
         {{"7.4.1.1", 1}, {"7.4.1.2", 1}, {"7.4.1.3", 1}, {"7.4.1.4", 1}},
         "Frequency average offset deviation is too large: 1.4"},
        {"the frequency opposing the drift", kDevice, 1,
         [](Series& s) {
             // Every sample gets the same wrong sign, so none deviates from the average and the
             // correlation with the drift is the only rule that fails.
             for (auto& sample : s)
                 sample.freqOffsetFromHR = sample.freqOffsetFromDFP = -kFrequency;
         },
         {{"7.4.1.8", 1}}, "Time/Freq offsets deviation is too big."},
        {"a delay jumping 4 % from cycle 31", kDevice, 1,
         [](Series& s) {
             // Samples 31 to 60 are the 30 that fail. The mean creeps up from 12.5 ns towards
             // 12.75 ns, so even the last 13.0 is still about 2 % away.
             for (std::size_t n = 31; n < s.size(); ++n)
                 s[n].propagationDelay = 13.0;
         },
         // The mean keeps the jump: every later cycle stays more than 1 % from it.
         {{"7.4.1.5", 30}}, "Propagation delay deviation is too large: "},
        {"a delay of 0 from the first cycle", kDevice, 1,
         [](Series& s) {
             // All 61 samples are 0 but 60 are counted, because sample 0 is not judged.
             for (auto& sample : s)
                 sample.propagationDelay = 0;
         },
         {{"7.4.1.5", 60}}, "Propagation delay = 0 "},
        {"a host router's delay set", kHost, 0, [](Series& s) { s[60].propagationDelay = 0.5; }, {{"7.4.1.5", 1}},
         "Propagation delay on depth 0 != 0 "},
    };
    return rows;
}

TEST_F(TimeSyncChecks, EachMutationFailsTheRuleThatLooksForIt)
{
    for (const MutationRow& row : MutationRows()) {
        SCOPED_TRACE(row.name);
        ClearLines();
        Series series = ConformingSeries(row.kind);
        row.mutate(series);
        const bool passed = RunSeriesChecks(RouterOf(row.kind, row.depth), series);
        // A row without requirements must pass and a row with some must fail, so the returned
        // statuses and the log have to agree.
        EXPECT_EQ(passed, row.requirements.empty());
        std::size_t logged = 0;
        for (const auto& [number, times] : row.requirements) {
            EXPECT_EQ(Requirement(number), times) << number;
            logged += times;
        }
        // The sum over the listed requirements must equal all the requirement lines in the log. A
        // rule that fails without being listed shows up here, even when every listed count is
        // right.
        EXPECT_EQ(Count("(USB4: "), logged) << "no other requirement";
        if (row.line != nullptr) {
            EXPECT_TRUE(Logged(row.line)) << row.line;
        }
    }
}

TEST_F(TimeSyncChecks, CorrelationLimitOnEitherSideAndSixtyOneSamplesOverSixty)
{
    struct Row
    {
        const char* name;
        double scale; // of every frequency offset
        bool passes;
    };
    // 61 samples over 60 make the average 61/60 of the offset: scaled to give 9.9999 % and 10.0001 %.
    const Row rows[] = {
        {"9.9999 %", 1.099999 * 60 / 61, true},
        {"10.0001 %", 1.100001 * 60 / 61, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearLines();
        Series series = ConformingSeries(kDevice);
        // A drift of 1000 ns a second is 1 PPM, so 35000 gives -35 PPM before scaling. The DFP
        // offset is not scaled along; the correlation check alone runs here, so the equality rule
        // does not come into play.
        for (auto& sample : series)
            sample.freqOffsetFromHR = -kDriftNsPerSecond / 1000 * kFrequencyUnitsPerPpm * row.scale;
        EXPECT_EQ(m_engine->validateFreqTimeCorrelation(RouterOf(kDevice, 1), series) == 0, row.passes);
        EXPECT_TRUE(Logged(std::string("Correlation Delta:  ") + (row.passes ? "9.9999" : "10.0001")));
        EXPECT_EQ(Logged("Time/Freq offsets deviation is too big."), !row.passes);
        EXPECT_EQ(Logged("Time/Frequency Offsets Correlation check passed."), row.passes);
    }
}

TEST_F(TimeSyncChecks, AShortSeriesIsTheCallersFault)
{
    // Ten samples are one short of what the time stamp check needs and far from the 61 of the time
    // offset check. Both throw instead of returning a fail status, so a short series is never
    // recorded as a fault of the router.
    const Series series(10, TMU_CAP_STATISTICS_REGISTERS{});
    EXPECT_EQ(ThrownText([&] { m_engine->validateTimeOffset(RouterOf(kDevice, 1), series); }),
              "The time offset check needs 61 statistics samples, but has 10.");
    EXPECT_EQ(ThrownText([&] { m_engine->validateComputationTimestamp(RouterOf(kDevice, 1), series); }),
              "The computation timestamp check needs 11 statistics samples, but has 10.");
}

} // namespace timesyncchecks
