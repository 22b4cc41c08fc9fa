#pragma once
// The FPGA platform's capture of the host's and the device's time signals,
// which the time-calculation program reads out: successive time stamps of
// either signal a capture period apart with jitter, and the difference of the
// two at each capture (TimeCalcSamples.h). The capture is electrical: its
// samples come from the bench file, not from the routers' TMU models.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/timecalc/TimeCalcSamples.h"
#include "benchsim/timecalc/TimeCalcSpec.h"

class FaultSwitch;

extern const FaultSwitch kTimeCalcUnevenStep;
extern const FaultSwitch kTimeCalcLargeOffset;
extern const FaultSwitch kTimeCalcNoisySample;
extern const FaultSwitch kTimeCalcProgramFails;
extern const FaultSwitch kTimeCalcDumpMissing;

class TimeCalcCapture : public BenchModel
{
public:
    TimeCalcCapture(Bench& bench, const TimeCalcSpec& spec);

    // Time stamps of a signal in 2^-16 ns; differences as 32-bit two's complement counts, zero-extended.
    std::vector<std::uint64_t> capture(TimeCalcSignal signal) const;
    // The program ends in failure; or ends well without leaving its file.
    bool programFails() const;
    bool dumpMissing() const;
    void describe(std::ostream& out) const override;

private:
    TimeCalcFaults faults() const;

    TimeCalcSpec m_Spec;
};

struct TimeCalcPart : BenchPart {
    TimeCalcSpec spec;
    explicit TimeCalcPart(TimeCalcSpec s) : spec(s) {}
    void make(Bench& bench) const override;
};
