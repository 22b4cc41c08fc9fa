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
