#pragma once
// The measurements of controlport_bench and hal_bench, each in a file of its own.

#include <memory>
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

class ScopedBench;

//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
// installed as the bench of the process, its links trained.
std::unique_ptr<ScopedBench> InstallTwoDeepBench();
// Dword reads of Device 2's router space through a control port of its own
// (register window, driver wrapper, register manager, ring 0) on the installed
// bench; throws when a read fails.
ReadFigures MeasureControlPortReads(int reads);
