// tmu_fpga.bat PA|PB|TDIFF: the stand-in for the time-calculation program of
// the FPGA platform. It reads out the capture of the bench file that ZEL_BENCH
// names (member "timeCalc") and writes it to dump.txt in its working folder:
// one record a line, 16 upper-case hexadecimal digits and CR LF. The capture
// is electrical, so its samples come from the bench file and not from any
// router model. Exit status: 0 written; 1 no bench, no capture, or the
// program's planted failure; 2 an unknown capture.
//
// It starts once for every calculation, so it reads only its member and the
// faults of the bench file and its bases, and links none of the bench's
// models; the program that selected the bench has checked the whole file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/file/BenchFileChain.h"
#include "benchsim/timecalc/TimeCalcSamples.h"

namespace {

constexpr const char* kProgram = "tmu_fpga.bat";
constexpr const char* kDumpFile = "dump.txt";

struct CaptureArgument {
    const char* text;
    TimeCalcSignal signal;
};
constexpr CaptureArgument kCaptures[] = {
    {"PA", TimeCalcSignal::Host}, {"PB", TimeCalcSignal::Device}, {"TDIFF", TimeCalcSignal::Difference}};

bool WriteDump(const std::vector<std::uint64_t>& samples)
{
    std::FILE* dump = std::fopen(kDumpFile, "wb");
    if (!dump)
        return false;
    bool written = true;
    for (const std::uint64_t sample : samples)
        written = std::fprintf(dump, "%016llX\r\n", static_cast<unsigned long long>(sample)) == 18 && written;
    return std::fclose(dump) == 0 && written;
}

// The bench file's capture, if it has one, and the faults switched on, its bases' among them.
struct BenchCapture {
    std::optional<TimeCalcSpec> spec;
    TimeCalcFaults faults;
};

BenchCapture ReadCapture(const char* benchFile)
{
    BenchCapture capture;
    // Each file of the chain comes as its whole bench: the last one's is the capture.
    BenchFile::ReadChain(benchFile, [&capture](const BenchJson& top, const std::string&) {
        capture = {};
        if (top.has("timeCalc"))
            capture.spec = ReadTimeCalcSpec(top.member("timeCalc"));
        if (top.has("faults"))
            for (const BenchJson& entry : top.member("faults").elements())
                capture.faults.turnOn(entry.text());
    });
    return capture;
}

} // namespace

int main(int argc, char** argv)
{
    const CaptureArgument* capture = nullptr;
    for (const CaptureArgument& candidate : kCaptures)
        if (argc == 2 && std::strcmp(argv[1], candidate.text) == 0)
            capture = &candidate;
    if (!capture) {
        std::fprintf(stderr, "%s: give one capture, PA, PB or TDIFF%s%s\n", kProgram, argc >= 2 ? ", not " : "",
                     argc >= 2 ? argv[1] : "");
        return 2;
    }
    const char* benchFile = std::getenv("ZEL_BENCH");
    if (!benchFile || !*benchFile) {
        std::fprintf(stderr, "%s: no bench: ZEL_BENCH names no bench file to capture from\n", kProgram);
        return 1;
    }
    BenchCapture bench;
    try {
        bench = ReadCapture(benchFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
        return 1;
    }
    if (!bench.spec) {
        std::fprintf(stderr, "%s: the bench file %s has no \"timeCalc\" capture\n", kProgram, benchFile);
        return 1;
    }
    std::fprintf(stderr, "%s: the %s capture is electrical; its samples come from the bench file %s\n", kProgram,
                 capture->text, benchFile);
    if (bench.faults.programFails)
        return 1;
    if (bench.faults.dumpMissing)
        return 0;
    if (!WriteDump(TimeCalcSamples(*bench.spec, bench.faults, capture->signal))) {
        std::fprintf(stderr, "%s: cannot write %s in the working folder\n", kProgram, kDumpFile);
        return 1;
    }
    return 0;
}
