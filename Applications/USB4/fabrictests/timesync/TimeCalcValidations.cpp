// The judgement of the time-calculation samples: successive time stamps must
// be evenly spaced (PA, PB), and measured time differences must be small and
// close to their average (TDIFF).
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <cmath>

namespace {

// The series of computations a router uses for the current Host Router Time.
constexpr auto REQ_HOST_ROUTER_TIME = static_cast<EUSB4_Assertions>(1090);
// Time stamps are corrected for the asymmetry of the transmit and receive paths.
constexpr auto REQ_ASYMMETRY_CORRECTED = static_cast<EUSB4_Assertions>(980);

// Samples count units of 2^-16 ns, so 65536 counts make 1 ns and 0x18000 counts make 1.5 ns.
constexpr double kCountNs = 1.0 / 65536.0;
constexpr double kLargestTimeDifferenceNs = 16;

// Limits in nanoseconds for one packet interval mode. A value equal to its limit still passes,
// since both validations compare with a plain greater-than.
struct CalcLimits
{
    TimeSync::TSPacketIntervalMode interval;
    double absoluteError; // validation #1
    double noise;         // validation #2
};
constexpr CalcLimits kCalcLimits[] = {
    {TimeSync::TS_INTERVAL_HIFI, 2, 2},
    {TimeSync::TS_INTERVAL_LOWRES, 4, 10},
};

// Finds the row for the mode and aborts if there is none, so a mode such as TS_INTERVAL_OFF can't
// be judged against a made-up limit. The caller's name goes into the message because both
// validations end up here.
const CalcLimits& LimitsFor(TimeSync::TSPacketIntervalMode interval, const char* function)
{
    for (const CalcLimits& row : kCalcLimits)
        if (row.interval == interval)
            return row;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Interval Mode is undefined: %d", function, int(interval));
}

// Keeps the divisor n - 1 above zero and makes samples[0] and samples[n - 1] two different
// entries. Both validations call it before they touch the samples.
void RequireTwoSamples(std::size_t count)
{
    if (count < 2)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Number of samples is less than 2: %d", int(count));
}

// A double holds counts exactly up to 2^53, about 137 s; beyond that the lowest fraction bits are
// rounded.
double CountsToNs(std::uint64_t counts) { return static_cast<double>(counts) * kCountNs; }

unsigned long long Sample(std::uint64_t value) { return static_cast<unsigned long long>(value); }

} // namespace

// Takes the average step from the first and last sample, then measures how far each stamp lies
// from its predecessor plus that step. The verdict is the spread between the largest and smallest
// deviation. Stamps at 0, 10, 22 and 30 ns give a step of 10 and deltas of 0, 2 and -2: a spread
// of 4 ns, too much for HiFi (2) but just allowed for LowRes (4).
void TimeSync::validateTimeCalcTimestampConsistency(const std::vector<std::uint64_t>& samples,
                                                    TSPacketIntervalMode interval)
{
    ZelLogger& log = TmuLog();
    log.Info("\nValidating Time Calculation #1 - Timestamp Consistency ...");
    const std::size_t n = samples.size();
    RequireTwoSamples(n);
    // The integer division drops less than one count per step, so the average is at most 2^-16 ns
    // too small.
    const std::uint64_t stepCounts = (samples[n - 1] - samples[0]) / (n - 1);
    const double step = CountsToNs(stepCounts);
    log.Info("Average step: %.4f [ns]\n", step);
    if (stepCounts == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Something looks wrong - average step = 0 (all samples are equal?). First sample: "
                                     "0x%016llx  Last sample: 0x%016llx",
                                     Sample(samples[0]), Sample(samples[n - 1]));
    log.Info("%d: Time stamp: 0x%016llx Time: %.4f [ns]", 0, Sample(samples[0]), CountsToNs(samples[0]));
    // Both extremes start at zero, the ideal deviation, so the spread is never negative and a
    // one-sided drift is measured from the ideal.
    double smallest = 0;
    double largest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double ideal = CountsToNs(samples[i - 1]) + step;
        const double delta = CountsToNs(samples[i]) - ideal;
        log.Info("%d: \nTime stamp: 0x%016llx   \nTime: %.4f Ideal: %.4f \nDelta: %.4f [ns]", int(i), Sample(samples[i]),
                 CountsToNs(samples[i]), ideal, delta);
        smallest = std::min(smallest, delta);
        largest = std::max(largest, delta);
    }
    const double error = largest - smallest;
    // Looked up after the loop, so a mode without limits aborts only once all the samples are in
    // the log.
    const double limit = LimitsFor(interval, "validateTimeCalcTimestampConsistency").absoluteError;
    log.Info("\nAbsolute Error: %.4f [ns]", error);
    if (error > limit) {
        log.Error("Absolute Error is too big: %.4f > %.0f [ns]", error, limit);
        TmuRequirementFailed(REQ_HOST_ROUTER_TIME);
    }
}

// Reads each sample as a signed time difference and makes two separate checks on it: its size
// against 16 ns, and its distance from the average against the mode's noise limit. The average
// needs all samples, hence the first loop that only converts and adds up.
void TimeSync::validateTimeCalcSystemTimeDifference(const std::vector<std::uint64_t>& samples,
                                                    TSPacketIntervalMode interval)
{
    ZelLogger& log = TmuLog();
    log.Info("\nValidating Time Calculation #2 - System Time Difference ...");
    const std::size_t n = samples.size();
    RequireTwoSamples(n);
    std::vector<double> differences;
    differences.reserve(n);
    double sum = 0;
    for (const std::uint64_t sample : samples) {
        // Only the low 32 bits count, as two's complement: 0xFFFF8000 becomes -32768 counts, or
        // -0.5 ns. Narrowing to 32 bits before the signed cast is what makes small negative
        // differences come out negative.
        differences.push_back(static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(sample))) *
                              kCountNs);
        sum += differences.back();
    }
    const double average = sum / static_cast<double>(n);
    log.Info("Calculated Average Time Diff: %.4f", average);
    const double noiseLimit = LimitsFor(interval, "validateTimeCalcSystemTimeDifference").noise;
    for (std::size_t i = 0; i < n; ++i) {
        const double noise = std::fabs(differences[i] - average);
        log.Info("%d: Time Diff: 0x%016llx = %.4f [ns]  Noise (Abs): %.4f [ns]", int(i), Sample(samples[i]),
                 differences[i], noise);
        if (std::fabs(differences[i]) > kLargestTimeDifferenceNs) {
            log.Error("Time Diff absolute value is too big: %.4f > %.0f [ns] at sample no. %d", std::fabs(differences[i]),
                      kLargestTimeDifferenceNs, int(i));
            TmuRequirementFailed(REQ_ASYMMETRY_CORRECTED);
        }
        // Independent of the size check, so one sample can fail both. With differences of 1, 1 and
        // 7 ns the average is 3, and the last sample's noise of 4 fails HiFi although 7 ns is
        // within the 16 ns limit.
        if (noise > noiseLimit) {
            log.Error("Noise value is too big: %.4f > %.0f [ns] at sample no. %d", noise, noiseLimit, int(i));
            TmuRequirementFailed(REQ_ASYMMETRY_CORRECTED);
        }
    }
}
