#include "benchsim/timecalc/TimeCalcCapture.h"

#include <cmath>
#include <ostream>
#include <random>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"

const FaultSwitch kTimeCalcUnevenStep{
    "time_calc.capture.uneven_step",
    "One capture period of both time signals is 3 ns longer than the others, so the time stamps' absolute error "
    "exceeds the HiFi limit of 2 ns (7.4.1.9) while the LowRes limit of 4 ns still holds."};
const FaultSwitch kTimeCalcLargeOffset{
    "time_calc.capture.large_offset",
    "The device's time signal lies 20 ns after the host's, so every time difference exceeds 16 ns (7.2.3.1)."};
const FaultSwitch kTimeCalcNoisySample{
    "time_calc.capture.noisy_sample",
    "One time difference lies 12 ns off the others, beyond the noise limits of both intervals (7.2.3.1)."};
const FaultSwitch kTimeCalcProgramFails{
    "time_calc.program.fails",
    "The time-calculation program ends with status 1, so the calculation reports that it can't run the application."};
const FaultSwitch kTimeCalcDumpMissing{
    "time_calc.dump.missing",
    "The time-calculation program ends well without writing its dump file, so the calculation reports that the file "
    "does not exist."};

namespace {

constexpr double kCountsPerNs = 65536.0;
constexpr double kUnevenStepNs = 3.0;
constexpr double kLargeOffsetNs = 20.0;
constexpr double kNoisySampleNs = 12.0;

// A jitter from 0 to 1 of the engine's raw output, which the standard fixes (its distributions it does not).
double UnitJitter(std::mt19937& engine)
{
    return static_cast<double>(engine()) / 4294967295.0;
}

} // namespace

TimeCalcCapture::TimeCalcCapture(Bench& bench, const TimeCalcSpec& spec) : BenchModel(bench, "time calculation"), m_Spec(spec)
{
}

std::vector<std::uint64_t> TimeCalcCapture::capture(TimeCalcSignal signal) const
{
    const double offset = faultOn(kTimeCalcLargeOffset) ? kLargeOffsetNs : m_Spec.offsetNs;
    const std::size_t longStep = m_Spec.records / 2;
    std::mt19937 host(m_Spec.seed);
    std::mt19937 device(m_Spec.seed ^ 0x5A5A5A5Au);
    std::vector<std::uint64_t> samples;
    samples.reserve(m_Spec.records);
    for (std::size_t k = 0; k < m_Spec.records; ++k) {
        double mark = static_cast<double>(k) * static_cast<double>(m_Spec.periodNs);
        if (faultOn(kTimeCalcUnevenStep) && k >= longStep && k > 0)
            mark += kUnevenStepNs;
        const double hostNs = mark + m_Spec.jitterNs * UnitJitter(host);
        const double deviceNs = mark + offset + m_Spec.jitterNs * UnitJitter(device);
        const double first = static_cast<double>(m_Spec.firstTimeStamp);
        switch (signal) {
        case TimeCalcSignal::Host:
            samples.push_back(static_cast<std::uint64_t>(std::llround(first + hostNs * kCountsPerNs)));
            break;
        case TimeCalcSignal::Device:
            samples.push_back(static_cast<std::uint64_t>(std::llround(first + deviceNs * kCountsPerNs)));
            break;
        case TimeCalcSignal::Difference: {
            double difference = deviceNs - hostNs;
            if (faultOn(kTimeCalcNoisySample) && k == longStep)
                difference += kNoisySampleNs;
            const auto counts = static_cast<std::int32_t>(std::llround(difference * kCountsPerNs));
            samples.push_back(static_cast<std::uint32_t>(counts));
            break;
        }
        }
    }
    return samples;
}

bool TimeCalcCapture::programFails() const { return faultOn(kTimeCalcProgramFails); }

bool TimeCalcCapture::dumpMissing() const { return faultOn(kTimeCalcDumpMissing); }

void TimeCalcCapture::describe(std::ostream& out) const
{
    out << "time calculation: " << m_Spec.records << " captures " << m_Spec.periodNs << " ns apart, device "
        << m_Spec.offsetNs << " ns after the host, jitter " << m_Spec.jitterNs << " ns\n";
}

void TimeCalcPart::make(Bench& bench) const { bench.add<TimeCalcCapture>(spec); }
