#pragma once
// The measurements of controlport_bench, each in a file of its own.

#include <optional>

struct CrcFigures
{
    double oursBytesPerSecond = 0;
    double tableBytesPerSecond = 0;
    // None where the processor has no CRC-32C instruction.
    std::optional<double> instructionBytesPerSecond;
};

CrcFigures MeasureCrc();

struct ReadFigures
{
    double medianMicroseconds = 0;
    double p99Microseconds = 0;
};

// 100,000 dword reads two routers deep on a simulated bench.
ReadFigures MeasureReads();
