/*
 * Puts the capture of the time signals on a bench and lets five fault switches alter it.
 * TimeCalcPart carries the spec until make adds a TimeCalcCapture, which keeps it in m_Spec. Each
 * capture reads the switches at that moment and passes them with the spec to TimeCalcSamples,
 * which does the arithmetic. The two faults of the program itself have queries of their own.
 */
#include "benchsim/timecalc/TimeCalcCapture.h"

#include <ostream>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"

// The 3, 20 and 12 ns in these descriptions repeat constants in TimeCalcSamples.cpp, so the two
// places must change together.
const FaultSwitch kTimeCalcUnevenStep{
    kTimeCalcUnevenStepName,
    "One capture period of both time signals is 3 ns longer than the others, so the time stamps' absolute error "
    "exceeds the HiFi limit of 2 ns (7.4.1.9) while the LowRes limit of 4 ns still holds."};
const FaultSwitch kTimeCalcLargeOffset{
    kTimeCalcLargeOffsetName,
    "The device's time signal lies 20 ns after the host's, so every time difference exceeds 16 ns (7.2.3.1)."};
const FaultSwitch kTimeCalcNoisySample{
    kTimeCalcNoisySampleName,
    "One time difference lies 12 ns off the others, beyond the noise limits of both intervals (7.2.3.1)."};
const FaultSwitch kTimeCalcProgramFails{
    kTimeCalcProgramFailsName,
    "The time-calculation program ends with status 1, so the calculation reports that it can't run the application."};
const FaultSwitch kTimeCalcDumpMissing{
    kTimeCalcDumpMissingName,
    "The time-calculation program ends well without writing its dump file, so the calculation reports that the file "
    "does not exist."};

TimeCalcCapture::TimeCalcCapture(Bench& bench, const TimeCalcSpec& spec) : BenchModel(bench, "time calculation"), m_Spec(spec)
{
}

TimeCalcFaults TimeCalcCapture::faults() const
{
    TimeCalcFaults on;
    on.unevenStep = faultOn(kTimeCalcUnevenStep);
    on.largeOffset = faultOn(kTimeCalcLargeOffset);
    on.noisySample = faultOn(kTimeCalcNoisySample);
    on.programFails = faultOn(kTimeCalcProgramFails);
    on.dumpMissing = faultOn(kTimeCalcDumpMissing);
    return on;
}

// Nothing is stored between calls: the samples depend only on spec, switches and signal, so
// separate calls for host, device and difference describe the same captures.
std::vector<std::uint64_t> TimeCalcCapture::capture(TimeCalcSignal signal) const
{
    return TimeCalcSamples(m_Spec, faults(), signal);
}

bool TimeCalcCapture::programFails() const { return faultOn(kTimeCalcProgramFails); }

bool TimeCalcCapture::dumpMissing() const { return faultOn(kTimeCalcDumpMissing); }

void TimeCalcCapture::describe(std::ostream& out) const
{
    out << "time calculation: " << m_Spec.records << " captures " << m_Spec.periodNs << " ns apart, device "
        << m_Spec.offsetNs << " ns after the host, jitter " << m_Spec.jitterNs << " ns\n";
}

void TimeCalcPart::make(Bench& bench) const { bench.add<TimeCalcCapture>(spec); }
