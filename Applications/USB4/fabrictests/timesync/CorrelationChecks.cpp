// Over the statistics series, the drift of a router's time offset agrees
// with the frequency offset its TMU reports, and the propagation delay it
// measures stays steady (and is 0 at the top of a domain).
#include "fabrictests/timesync/TimeSync.h"

#include "internal/StatisticsChecks.h"
#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncRouter.h"

#include <cmath>

using namespace tmuchecks;

namespace {

constexpr double kCorrelationLimitPercent = 10.0;
constexpr double kDelayDeviationLimitPercent = 1.0;
constexpr double kSeriesSeconds = 60;

} // namespace

TEST_STATUS TimeSync::validateFreqTimeCorrelation(TimeSyncRouter& router,
                                                  std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples)
{
    RequireSamples(samples, kSeriesSamples, "The correlation check");
    const bool interDomain = IsInterDomainHost(router);
    TmuLog().Info(interDomain ? "\nValidating Stat Sub #10 - Correlation between Inter-Domain Frequency and "
                                "Inter-Domain Time Offsets ..."
                              : "\nValidating Stat Sub #4 - Correlation between Frequency and Time Offsets ...");
    TmuLog().Info("\nValidating %s Time Offset consistency on %s ...", DomainLabel(router), router.m_roleName);
    FlushOutput(true);
    const auto timeOffset = [&](std::size_t n) {
        return interDomain ? samples[n].timeOffsetFromInterDomainHR : samples[n].timeOffsetFromHR;
    };
    // The first sample less the last, per second of the series, in PPM.
    const double slope = (timeOffset(0) - timeOffset(kSeriesSamples - 1)) / kSeriesSeconds / 1e9 * 1e6;
    // All 61 samples over the 60 seconds between them.
    double sum = 0;
    for (std::size_t n = 0; n < kSeriesSamples; ++n)
        sum += interDomain ? samples[n].freqOffsetFromInterDomainHR : samples[n].freqOffsetFromHR;
    const double average = sum / kSeriesSeconds * 1e6 * kFrequencyUnit;
    // Not a number when both are 0: within limits, as a host router is.
    const double delta = std::fabs((average / slope - 1) * 100);
    TmuLog().Info("Average slope calculated from TimeOffset:  %.8f\n", slope);
    TmuLog().Info("Average frequency offset:  %.8f\n", average);
    TmuLog().Info("Correlation Delta:  %.8f\n", delta);
    TEST_STATUS result = 0;
    if (delta > kCorrelationLimitPercent) {
        TmuLog().Error("Time/Freq offsets deviation is too big.\n %.4f > %.4f", delta, kCorrelationLimitPercent);
        TmuRequirementFailed(REQ_OFFSET_FOLLOWS_FREQUENCY);
        result = TEST_STATUS_FAIL;
    } else {
        TmuLog().Write(TEST_STATUS_PASS, Verbose,
                       "Time/Freq offsets consistency deviation is within limits:%.4f <= %.4f", delta,
                       kCorrelationLimitPercent);
    }
    FlushOutput(true);
    if (result == 0)
        TmuLog().Info(FORMAT_PASS, "\nTime/Frequency Offsets Correlation check passed.\n");
    return result;
}

TEST_STATUS TimeSync::validatePropagationDelay(TimeSyncRouter& router,
                                               std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples)
{
    RequireSamples(samples, kSeriesSamples, "The propagation delay check");
    TmuLog().Info("\nValidating Stat Subs #5 - Propagation Delay consistency on %s ...", router.m_roleName);
    const bool measures = router.m_routerKind == kDeviceRouterKind || router.m_routerKind == kHubRouterKind;
    TEST_STATUS result = 0;
    const auto fail = [&](auto&&... args) {
        TmuLog().Error(args...);
        TmuRequirementFailed(REQ_PROPAGATION_DELAY);
        result = TEST_STATUS_FAIL;
    };
    double sum = 0;
    for (int n = 1; n <= kSeriesCycles; ++n) {
        const double delay = samples[n].propagationDelay;
        sum += delay;
        if (!measures) {
            if (delay != 0)
                fail("Propagation delay on depth 0 != 0 ");
            continue;
        }
        // The mean of samples 1 to n, this one included.
        const double average = sum / n;
        const double delta = std::fabs(delay - average) / average * 100;
        TmuLog().Info("Cycle: %d / %d", n, kSeriesCycles);
        TmuLog().Info("Propagation delay: %.4f [ns] Average: %.4f Delta: %.4f [%%]", delay, average, delta);
        if (delay == 0)
            fail("Propagation delay = 0 ");
        if (delta > kDelayDeviationLimitPercent)
            fail("Propagation delay deviation is too large: %.4f > %.4f ", delta, kDelayDeviationLimitPercent);
    }
    if (result != TEST_STATUS_FAIL)
        TmuLog().Info(FORMAT_PASS, "\nPropagation Delay check passed.\n");
    return result;
}
