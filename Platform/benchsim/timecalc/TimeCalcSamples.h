#pragma once
// The samples of the FPGA platform's capture: successive time stamps of the
// host's or the device's time signal a capture period apart with jitter, and
// the difference of the two at each capture. Computed from the bench file's
// "timeCalc" member and the capture's faults alone, so that the capture model
// and the stand-in program reading the bench file give the same samples.

#include <cstdint>
#include <string_view>
#include <vector>

#include "benchsim/timecalc/TimeCalcSpec.h"

enum class TimeCalcSignal {
    Host,       // PA: the host's time signal
    Device,     // PB: the device's
    Difference, // TDIFF: device minus host at each capture
};

// The names of the capture's and its program's fault switches.
inline constexpr const char* kTimeCalcUnevenStepName = "time_calc.capture.uneven_step";
inline constexpr const char* kTimeCalcLargeOffsetName = "time_calc.capture.large_offset";
inline constexpr const char* kTimeCalcNoisySampleName = "time_calc.capture.noisy_sample";
inline constexpr const char* kTimeCalcProgramFailsName = "time_calc.program.fails";
inline constexpr const char* kTimeCalcDumpMissingName = "time_calc.dump.missing";

// Which of them are on.
struct TimeCalcFaults {
    bool unevenStep = false;
    bool largeOffset = false;
    bool noisySample = false;
    // The program ends in failure; or ends well without leaving its file.
    bool programFails = false;
    bool dumpMissing = false;

    // Turns on the switch of that name; other names are no fault of the capture.
    void turnOn(std::string_view name);
};

// Time stamps of a signal in 2^-16 ns; differences as 32-bit two's complement counts, zero-extended.
std::vector<std::uint64_t> TimeCalcSamples(const TimeCalcSpec& spec, const TimeCalcFaults& faults,
                                           TimeCalcSignal signal);
