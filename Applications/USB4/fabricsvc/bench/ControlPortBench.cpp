// controlport_bench: the costs behind a control-packet round trip. The last
// lines are the verdicts: the median configuration-space read through the
// control port (with the rings and the simulated fabric) and the CRC ratio
// against the instruction loop.

#include "BenchFigures.h"

#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"

#include <cstdio>
#include <exception>

int main()
{
    benchtest::SandboxHome();
    ReadFigures reads;
    try {
        benchtest::CapturedAppState state("ControlPortBench");
        const auto bench = InstallTwoDeepBench();
        reads = MeasureControlPortReads(100000);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "controlport_bench: %s\n", failure.what());
        return 1;
    }
    std::printf("Configuration-space dword reads two routers deep (100,000):\n");
    std::printf("  median:                 %7.2f us\n", reads.medianMicroseconds);
    std::printf("  99th percentile:        %7.2f us\n", reads.p99Microseconds);
    const CrcFigures crc = MeasureCrc();
    constexpr double kGigabyte = 1e9;
    std::printf("CRC-32C over 1 MB buffers (median of 200 runs):\n");
    std::printf("  calculateCRC32:          %6.2f GB/s\n", crc.oursBytesPerSecond / kGigabyte);
    std::printf("  table path:              %6.2f GB/s\n", crc.tableBytesPerSecond / kGigabyte);
    if (crc.instructionBytesPerSecond)
        std::printf("  _mm_crc32_u64 loop:      %6.2f GB/s\n", *crc.instructionBytesPerSecond / kGigabyte);
    std::printf("median read: %.2f us (target <= 20)\n", reads.medianMicroseconds);
    if (crc.instructionBytesPerSecond) {
        std::printf("crc ratio: %.2f (target <= 2)\n", *crc.instructionBytesPerSecond / crc.oursBytesPerSecond);
    } else {
        std::printf("crc ratio: skipped, the processor has no SSE4.2 CRC-32C instruction (target <= 2)\n");
    }
    return 0;
}
