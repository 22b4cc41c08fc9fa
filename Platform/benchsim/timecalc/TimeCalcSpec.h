#pragma once
// The bench file's "timeCalc" member: the electrical capture the
// time-calculation program reads out. Read here apart from the bench's
// models, so that the stand-in program needs nothing else of the bench.

#include <cstdint>

class BenchJson;

struct TimeCalcSpec {
    static constexpr unsigned kMaxRecords = 222;
    unsigned records = 100;
    std::uint64_t firstTimeStamp = 0; // 2^-16 ns
    std::uint64_t periodNs = 1000000;
    // The device's time signal lies this far after the host's.
    double offsetNs = 2.0;
    // Each capture lies up to this far after its period's mark.
    double jitterNs = 0.2;
    std::uint32_t seed = 1;
};

// Every member is optional; a bad one throws BenchFileError naming it.
TimeCalcSpec ReadTimeCalcSpec(const BenchJson& section);
