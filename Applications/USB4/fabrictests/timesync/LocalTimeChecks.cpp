// The time base of one router's TMU: the computation time stamps of its
// statistics advance a second a sample (the host router's stay 0, an
// inter-domain host's are set), and its Local Time, read sixty times a second
// apart, measures each second and their average.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/StatisticsChecks.h"
#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncRouter.h"

#include <chrono>
#include <cmath>

using namespace tmuchecks;

namespace {

constexpr int kTimestampCycles = 10;
constexpr double kTimestampDeviationLimitPercent = 5.0;
constexpr int kLocalTimeCycles = 60;
constexpr double kLocalTimeCycleLimitSeconds = 0.02;
constexpr double kLocalTimeAverageLimitSeconds = 0.01;
constexpr int kExpectedSeconds = 1;

double TimeUnitsToSeconds(double timeUnits)
{
    return timeUnits * kTimeUnitNs / 1e9;
}

void LocalTimeFailed()
{
    TmuRequirementFailed(REQ_LOCAL_TIME_COUNTER);
    TmuRequirementFailed(REQ_LOCAL_TIME_CLOCK);
}

} // namespace

TEST_STATUS TimeSync::validateComputationTimestamp(TimeSyncRouter& router,
                                                   std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples)
{
    RequireSamples(samples, kTimestampCycles + 1, "The computation timestamp check");
    const bool interDomain = IsInterDomainHost(router);
    const char* label = DomainLabel(router);
    TmuLog().Info(interDomain ? "\nValidating Stat Sub #7 - Inter-Domain Computation Timestamp ..."
                              : "\nValidating Stat Sub #6 - Computation Timestamp ...");
    TmuLog().Info("\nValidating %s Computation Timestamp consistency on %s ...", label, router.m_roleName);
    const auto stamp = [&](std::size_t i) {
        return interDomain ? samples[i].interDomainComputationTimestamp : samples[i].computationTimestamp;
    };
    TEST_STATUS result = 0;
    for (int i = 1; i <= kTimestampCycles; ++i) {
        const double current = stamp(i);
        const double deviation = std::fabs(TimeUnitsToSeconds(current - stamp(i - 1)) - 1) * 100;
        TmuLog().Info("Cycle: %d / %d : %s Computation Timestamp: %.0f, delta: %.4f [%%]", i, kTimestampCycles, label,
                      current, deviation);
        switch (router.m_routerKind) {
        case kHostRouterKind:
            if (samples[i].computationTimestamp != 0) {
                TmuLog().Error("%s Computation Timestamp on depth 0 != 0 ", label);
                TmuRequirementFailed(REQ_HANDSHAKE_TIME_STAMPS);
                result = TEST_STATUS_FAIL;
            }
            break;
        case kInterDomainHostKind:
            if (samples[i].interDomainComputationTimestamp == 0) {
                TmuLog().Error("%s Computation Timestamp = 0 ", label);
                TmuRequirementFailed(REQ_INTER_DOMAIN_OFFSET);
                result = TEST_STATUS_FAIL;
            }
            break;
        default:
            if (deviation > kTimestampDeviationLimitPercent) {
                TmuLog().Error("%s Computation Timestamp deviation is too large: %.4f > %.4f ", label, deviation,
                               kTimestampDeviationLimitPercent);
                TmuRequirementFailed(REQ_HANDSHAKE_TIME_STAMPS);
                result = TEST_STATUS_FAIL;
            }
            break;
        }
    }
    if (result == 0)
        TmuLog().Info(FORMAT_PASS, "\nComputation Timestamp check passed.\n");
    return result;
}

TEST_STATUS TimeSync::validateLocalTimeConsistency(TimeSyncRouter& router)
{
    TmuLog().Info("\nValidating Stat Sub #1 - Local Time consistency on %s ...", router.m_roleName);
    FlushOutput(true);
    double sum = 0;
    bool cycleFailed = false;
    for (int i = 1; i <= kLocalTimeCycles; ++i) {
        double before = 0;
        double after = 0;
        router.readLocalTime(before);
        Clock::sleep_for(std::chrono::microseconds(m_localTimeReadDelay));
        router.readLocalTime(after);
        const double interval = TimeUnitsToSeconds(after - before);
        TmuLog().Info("Cycle: %d / %d : Local time: %.0f, delta: %.4f [s]", i, kLocalTimeCycles, after, interval);
        const double error = std::fabs(interval - kExpectedSeconds);
        if (error >= kLocalTimeCycleLimitSeconds) {
            TmuLog().Error("Expected Average Time Diff: %d [s], actual: %.4f [s], delta error: %.4f >= %.4f",
                           kExpectedSeconds, interval, error, kLocalTimeCycleLimitSeconds);
            LocalTimeFailed();
            cycleFailed = true;
        }
        sum += interval;
        FlushOutput(true);
    }
    const double average = sum / kLocalTimeCycles;
    TmuLog().Info("Average Time Diff: %.4f [s]", average);
    const double error = std::fabs(average - kExpectedSeconds);
    if (error >= kLocalTimeAverageLimitSeconds) {
        TmuLog().Error("Expected Average Time Diff: %d [s], actual: %.4f [s], average error: %.4f >= %.4f",
                       kExpectedSeconds, average, error, kLocalTimeAverageLimitSeconds);
        LocalTimeFailed();
        return TEST_STATUS_FAIL;
    }
    if (cycleFailed)
        return TEST_STATUS_FAIL;
    TmuLog().Info(FORMAT_PASS, "\nLocal Time Consistency check passed.\n");
    return 0;
}
