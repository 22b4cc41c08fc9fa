// cm_bench: router enumeration on a chain of six routers whose routers and
// links are ready at once, beside the same number of the HAL's everyday reads
// made as plain reads of the same routers. The last line is the verdict: what
// enumeration adds to its own configuration-space accesses.

#include "BenchRequests.h"
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/TimeScale.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

// Each round visits all six routes, so 100 rounds give 600 samples in each of the two vectors.
constexpr int kRounds = 100;
// This scale applies when ReadTimeScale reports neither an error nor a factor, which it shows as
// factor 0.
constexpr std::uint32_t kDefaultScale = 1000;
// The host router, then five device routers each on adapter 3 of the one above (the first on 1).
constexpr char const* kChain[] = {"0 0 0 0 0 0 0", "0 0 0 0 0 0 1", "0 0 0 0 0 3 1",
                                  "0 0 0 0 3 3 1", "0 0 0 3 3 3 1", "0 0 3 3 3 3 1"};

//   [Host]
//     1 |
//   [Device 1] 3 - [Device 2] 3 - ... - [Device 5]
BenchBuilder ChainBench()
{
    // Zero ready times and zero training time keep simulated waiting out of the enumeration
    // figure, so what is timed is the work of the calls themselves.
    fabric::RouterSpec ready;
    ready.routerReadyTime = std::chrono::microseconds(0);
    ready.configurationReadyTime = std::chrono::microseconds(0);
    fabric::LinkSpec trained;
    trained.trainingTime = std::chrono::microseconds(0);
    BenchBuilder builder;
    builder.host().device(0, 1, ready, trained);
    // The first device hangs on host adapter 1. Parents 1 to 4 then each take one more on adapter
    // 3, which makes five devices and matches the six routes of kChain, host included.
    for (unsigned parent = 1; parent < 5; ++parent)
        builder.device(parent, 3, ready, trained);
    return builder;
}

using Wall = std::chrono::steady_clock;

double Microseconds(Wall::duration length) { return std::chrono::duration<double, std::micro>(length).count(); }

} // namespace

int main()
{
    benchtest::SandboxHome();
    // The scale is read and installed before the bench is built, and a setting that cannot be read
    // ends the run with exit code 1 before anything is measured.
    const TimeScaleSetting scale = ReadTimeScale();
    if (!scale.error.empty()) {
        std::fprintf(stderr, "cm_bench: %s\n", scale.error.c_str());
        return 1;
    }
    InstallTimeScale(scale.factor != 0 ? scale.factor : kDefaultScale);
    try {
        benchtest::CapturedAppState state("CmBench");
        // The bench has to be installed before HALInit runs, and it outlives the HALRelease below
        // because it is a local of the whole try block.
        ScopedBench bench(ChainBench().buildUnique());
        InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
        if (HALInit(0) != TEST_STATUS_PASS)
            throw std::runtime_error("HALInit failed on the bench");

        std::vector<double> enumerations;
        std::vector<double> plainReads;
        std::size_t accesses = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (char const* route : kChain) {
                // The mark is taken just before the call, so RequestsSince counts this
                // enumeration's requests and none from earlier rounds or from the plain reads.
                const std::uint64_t mark = bench->events().mark();
                const Wall::time_point start = Wall::now();
                ConnectionManager::enumerateRouter(route, false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
                // The time is taken before the requests are counted, so the cost of counting does
                // not fall on the enumeration.
                enumerations.push_back(Microseconds(Wall::now() - start));
                const std::size_t requests = benchtest::RequestsSince(*bench, mark);
                accesses += requests;

                const Wall::time_point readStart = Wall::now();
                // As many reads as the enumeration made requests, to the same router. The offsets
                // cycle through dwords 0 to 7, so read 9 goes to dword 1, and the values are
                // dropped.
                for (std::size_t i = 0; i < requests; ++i) {
                    unsigned int value = 0;
                    HALReadDwordFromUSB4ConfigurationSpace(route, 0, "DEVICE", static_cast<unsigned short>(i % 8),
                                                           &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
                }
                plainReads.push_back(Microseconds(Wall::now() - readStart));
            }
            // Clearing sits outside both timed stretches and so adds to neither figure.
            state.Clear();
        }
        HALRelease();

        const double enumeration = benchtest::Median(enumerations);
        const double reads = benchtest::Median(plainReads);
        // This is a mean over all samples, unlike the medians beside it: 6000 accesses over 600
        // enumerations would print as 10.0.
        const double perEnumeration = double(accesses) / double(enumerations.size());
        std::printf("Router enumeration on a chain of 6 routers, %d rounds (ZEL_TIME_SCALE=%u):\n", kRounds,
                    InstalledTimeScale());
        std::printf("  enumerateRouter:       median %8.2f us, %.1f configuration-space accesses each\n", enumeration,
                    perEnumeration);
        std::printf("  as plain dword reads:  median %8.2f us\n", reads);
        // The ratio divides one median by the other. With medians of 30 us and 20 us it prints
        // 1.50, meaning enumeration costs half as much again as its bare accesses.
        std::printf("ratio: %.2f (target <= 2)\n", enumeration / reads);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "cm_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
