// hal_bench: configuration-space dword reads on the simulated bench through
// the HAL's everyday read, beside the same reads made straight through a
// control port. The last line is the verdict: what the HAL's call-and-report
// layer (route text, space name, traces, failure handling) adds.

#include "BenchFigures.h"
#include "ReadTiming.h"

#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <cstdio>
#include <exception>

namespace {

constexpr int kReads = 100000;
constexpr char const* kDevice2 = "0 0 0 0 0 3 1";

ReadFigures MeasureHalReads()
{
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    if (HALInit(0) != TEST_STATUS_PASS)
        throw std::runtime_error("HALInit failed on the bench");
    const ReadFigures figures = TimeReads(kReads, [](int i) {
        unsigned int value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(kDevice2, 0, "DEVICE", static_cast<unsigned short>(i % 8), &value,
                                               PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    });
    HALRelease();
    return figures;
}

} // namespace

int main()
{
    benchtest::SandboxHome();
    try {
        benchtest::CapturedAppState state("HalBench");
        const auto bench = InstallTwoDeepBench();
        const ReadFigures port = MeasureControlPortReads(kReads);
        const ReadFigures hal = MeasureHalReads();
        std::printf("Configuration-space dword reads two routers deep (100,000 each):\n");
        std::printf("  control port: median %7.2f us, 99th percentile %7.2f us\n", port.medianMicroseconds,
                    port.p99Microseconds);
        std::printf("  HAL:          median %7.2f us, 99th percentile %7.2f us\n", hal.medianMicroseconds,
                    hal.p99Microseconds);
        std::printf("ratio: %.2f (target <= 1.25)\n", hal.medianMicroseconds / port.medianMicroseconds);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "hal_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
