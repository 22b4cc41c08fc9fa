/*
 * Computes the samples of one signal from the spec and the faults that are on. Every capture gets
 * a host and a device time in nanoseconds from a common mark plus jitter, and the requested signal
 * decides which is stored, or their difference. Seeded engines make the result repeatable.
 */
#include "benchsim/timecalc/TimeCalcSamples.h"

#include <cmath>
#include <random>

namespace {

// Samples count in 2^-16 ns, so 1.5 ns is 98304 counts.
constexpr double kCountsPerNs = 65536.0;
constexpr double kUnevenStepNs = 3.0;
constexpr double kLargeOffsetNs = 20.0;
constexpr double kNoisySampleNs = 12.0;

// A jitter from 0 to 1 of the engine's raw output, which the standard fixes (its distributions it does not).
double UnitJitter(std::mt19937& engine)
{
    // Divides by the engine's largest output, 2^32 - 1, so both 0 and 1 can occur.
    return static_cast<double>(engine()) / 4294967295.0;
}

} // namespace

// A name that matches no entry changes nothing.
void TimeCalcFaults::turnOn(std::string_view name)
{
    const struct {
        const char* name;
        bool TimeCalcFaults::*flag;
    } switches[] = {{kTimeCalcUnevenStepName, &TimeCalcFaults::unevenStep},
                    {kTimeCalcLargeOffsetName, &TimeCalcFaults::largeOffset},
                    {kTimeCalcNoisySampleName, &TimeCalcFaults::noisySample},
                    {kTimeCalcProgramFailsName, &TimeCalcFaults::programFails},
                    {kTimeCalcDumpMissingName, &TimeCalcFaults::dumpMissing}};
    for (const auto& entry : switches)
        if (name == entry.name)
            this->*entry.flag = true;
}

std::vector<std::uint64_t> TimeCalcSamples(const TimeCalcSpec& spec, const TimeCalcFaults& faults,
                                           TimeCalcSignal signal)
{
    // The fault replaces the configured offset; it does not add to it.
    const double offset = faults.largeOffset ? kLargeOffsetNs : spec.offsetNs;
    const std::size_t longStep = spec.records / 2;
    std::mt19937 host(spec.seed);
    std::mt19937 device(spec.seed ^ 0x5A5A5A5Au);
    std::vector<std::uint64_t> samples;
    samples.reserve(spec.records);
    for (std::size_t k = 0; k < spec.records; ++k) {
        double mark = static_cast<double>(k) * static_cast<double>(spec.periodNs);
        // The shift stays on from the middle capture onwards, so only one period is longer: 4
        // records 10 ns apart have marks 0, 10, 23 and 33.
        if (faults.unevenStep && k >= longStep && k > 0)
            mark += kUnevenStepNs;
        // Both engines advance on every turn, whichever signal is wanted, which keeps the three
        // signals consistent.
        const double hostNs = mark + spec.jitterNs * UnitJitter(host);
        const double deviceNs = mark + offset + spec.jitterNs * UnitJitter(device);
        const double first = static_cast<double>(spec.firstTimeStamp);
        switch (signal) {
        case TimeCalcSignal::Host:
            samples.push_back(static_cast<std::uint64_t>(std::llround(first + hostNs * kCountsPerNs)));
            break;
        case TimeCalcSignal::Device:
            samples.push_back(static_cast<std::uint64_t>(std::llround(first + deviceNs * kCountsPerNs)));
            break;
        case TimeCalcSignal::Difference: {
            double difference = deviceNs - hostNs;
            if (faults.noisySample && k == longStep)
                difference += kNoisySampleNs;
            const auto counts = static_cast<std::int32_t>(std::llround(difference * kCountsPerNs));
            // Going through 32 bits stops the sign from spreading: -1.5 ns is stored as
            // 0xFFFE8000, with the upper half zero.
            samples.push_back(static_cast<std::uint32_t>(counts));
            break;
        }
        }
    }
    return samples;
}
