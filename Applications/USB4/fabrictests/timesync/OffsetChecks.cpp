// How one router's TMU tracks the host router: over the statistics series its
// time offset drifts at a steady slope, matches its offset from the DFP just
// below the host router, is 0 on the host router and set elsewhere; its
// frequency offset likewise, each sample within 1 PPM of their average.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/StatisticsChecks.h"
#include "internal/TimeSyncLog.h"

#include "fabrictests/timesync/TimeSyncRouter.h"

#include <cmath>

using namespace tmuchecks;

namespace {

constexpr double kSlopeDriftLimit = 0.02;
// A sample fails more than 1 PPM from the series' average (both in PPM).
constexpr double kFrequencyDeviationLimitPpm = 1;

// A series value from the host router: the inter-domain one on an inter-domain host.
double FromHost(const TimeSyncRouter& router, const TMU_CAP_STATISTICS_REGISTERS& sample, bool frequency)
{
    if (IsInterDomainHost(router))
        return frequency ? sample.freqOffsetFromInterDomainHR : sample.timeOffsetFromInterDomainHR;
    return frequency ? sample.freqOffsetFromHR : sample.timeOffsetFromHR;
}

double FrequencyPpm(double frequencyUnits)
{
    return frequencyUnits * 1e6 * kFrequencyUnit;
}

// The depth and zero rules of a cycle that both offset checks apply: below the host router the
// offsets from the host router and from the DFP agree, the host router's is 0, another's is not.
struct OffsetRules
{
    const char* differsFromDfp;
    const char* hostNotZero;
    const char* zero;
    EUSB4_Assertions requirement;
};

constexpr OffsetRules kTimeOffsetRules{"Time offset from HR != Time offset from DFP: %.4f != %.4f ",
                                       "Time offset from %s HR on depth 0 != 0 ", "Time offset from %s HR = 0 ",
                                       REQ_TIME_OFFSET_UPDATED};
constexpr OffsetRules kFrequencyOffsetRules{
    "Frequency offset from HR != Frequency offset from DFP at depth 1: %.0f != %.0f ",
    "Frequency offset from %s HR on depth 0 != 0 ", "Frequency offset from %s HR = 0 ", REQ_FREQ_OFFSET_UPDATED};

bool BreaksOffsetRules(const TimeSyncRouter& router, double fromHost, double fromDfp, const OffsetRules& rules)
{
    const char* label = DomainLabel(router);
    bool failed = false;
    const auto fail = [&](auto&&... args) {
        TmuLog().Error(args...);
        TmuRequirementFailed(rules.requirement);
        failed = true;
    };
    if (!IsInterDomainHost(router)) {
        if (router.m_depth == 1 && fromHost != fromDfp)
            fail(rules.differsFromDfp, fromHost, fromDfp);
        if (router.m_routerKind == kHostRouterKind) {
            if (fromHost != 0)
                fail(rules.hostNotZero, label);
            return failed;
        }
    }
    if (fromHost == 0)
        fail(rules.zero, label);
    return failed;
}

} // namespace

TEST_STATUS TimeSync::validateTimeOffset(TimeSyncRouter& router,
                                         std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples)
{
    RequireSamples(samples, kSeriesSamples, "The time offset check");
    const bool interDomain = IsInterDomainHost(router);
    const char* label = DomainLabel(router);
    TmuLog().Info(interDomain ? "\nValidating Stat Sub #8 - Inter-Domain Time Offset ..."
                              : "\nValidating Stat Sub #2 - Time Offset ...");
    TmuLog().Info("\nValidating %s Time Offset consistency on %s ...", label, router.m_roleName);
    FlushOutput(true);
    TmuLog().Info("Initial Time Offset from DFP: %.4f [ns]", samples[0].timeOffsetFromDFP);
    const double base = FromHost(router, samples[0], false);
    double previousSlope = 0;
    TEST_STATUS result = 0;
    for (int n = 1; n <= kSeriesCycles; ++n) {
        const double current = FromHost(router, samples[n], false);
        const double fromDfp = samples[n].timeOffsetFromDFP;
        const double slope = (current - base) / n;
        TmuLog().Info("Cycle: %d / %d", n, kSeriesCycles);
        TmuLog().Info("Time Offset from %s HR:     %.4f [ns]", label, current);
        TmuLog().Info("AverageSlopeHR = %.4f\n", slope);
        if (!interDomain)
            TmuLog().Info("Time Offset from DFP: %.4f [ns]", fromDfp);
        if (BreaksOffsetRules(router, current, fromDfp, kTimeOffsetRules))
            result = TEST_STATUS_FAIL;
        const double ratio = previousSlope == 0 ? 1.0 : slope / previousSlope;
        TmuLog().Info("Average slope: %.4f Average slope change ratio: %.4f", slope, ratio);
        const double drift = std::fabs(ratio - 1);
        if (drift > kSlopeDriftLimit) {
            TmuLog().Error("Slope change ratio (avgSlopeDrift) too big.\nCurrent: %.4f Previous: %.4f Error: %.4f > %.4f",
                           slope, previousSlope, drift, kSlopeDriftLimit);
            TmuRequirementFailed(REQ_OFFSET_FROM_HOST);
            TmuRequirementFailed(REQ_OFFSET_FROM_DFP);
            result = TEST_STATUS_FAIL;
        }
        FlushOutput(true);
        previousSlope = slope;
    }
    if (result != TEST_STATUS_FAIL)
        TmuLog().Info(FORMAT_PASS, "\nTime Offset check passed.\n");
    return result;
}

TEST_STATUS TimeSync::validateFrequencyOffset(TimeSyncRouter& router,
                                              std::vector<TMU_CAP_STATISTICS_REGISTERS> const& samples)
{
    RequireSamples(samples, kSeriesSamples, "The frequency offset check");
    const bool interDomain = IsInterDomainHost(router);
    const char* label = DomainLabel(router);
    TmuLog().Info(interDomain ? "\nValidating Stat Sub #9 - Inter-Domain Frequency Offset ..."
                              : "\nValidating Stat Sub #3 - Frequency Offset ...");
    TmuLog().Info("\nValidating %s Frequency Offset consistency on %s ...", label, router.m_roleName);
    FlushOutput(true);
    TEST_STATUS result = 0;
    double sum = 0;
    for (int n = 1; n <= kSeriesCycles; ++n) {
        const double current = FromHost(router, samples[n], true);
        const double fromDfp = samples[n].freqOffsetFromDFP;
        TmuLog().Info("Cycle: %d / %d", n, kSeriesCycles);
        TmuLog().Info("Freq offset from %s HR:  %.0f", label, current);
        if (!interDomain)
            TmuLog().Info("Freq offset from DFP: %.0f", fromDfp);
        if (BreaksOffsetRules(router, current, fromDfp, kFrequencyOffsetRules))
            result = TEST_STATUS_FAIL;
        sum += 1e6 * current * kFrequencyUnit;
        FlushOutput(true);
    }
    const double average = sum / kSeriesCycles;
    TmuLog().Info("\nAverage Frequence Offset PPM of all samples = %.4f\n", average);
    for (int n = 1; n <= kSeriesCycles; ++n) {
        const double ppm = FrequencyPpm(FromHost(router, samples[n], true));
        TmuLog().Info("Cycle: %d / %d  Freq offset deviation (PPM):  %.4f\n", n, kSeriesCycles, ppm);
        const double deviation = std::fabs(ppm - average);
        if (deviation > kFrequencyDeviationLimitPpm) {
            TmuLog().Error("Frequency average offset deviation is too large: %.4f > %.0f ", deviation,
                           kFrequencyDeviationLimitPpm);
            for (const EUSB4_Assertions requirement : REQ_FREQUENCY_COMPUTED)
                TmuRequirementFailed(requirement);
            result = TEST_STATUS_FAIL;
        }
        FlushOutput(true);
    }
    if (result != TEST_STATUS_FAIL)
        TmuLog().Info(FORMAT_PASS, "\nFrequency Offset check passed.\n");
    return result;
}
