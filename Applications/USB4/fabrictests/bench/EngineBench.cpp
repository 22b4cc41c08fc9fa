// engine_bench: the time-synchronisation engine's set-up 43 cycle (initTest,
// then finishTest) on the stepped clock, beside the same number of bare
// configuration-space reads, each timed as one HAL read of one of its routers.
// The number is what the cycle sent, counted in the bench's event log. The
// last line is the verdict: what the engine adds to its own accesses.
//
//   [Host] version 2 (router under test)
//     1 |
//   [Device] version 2
#include "BenchRequests.h"
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "fabrictests/timesync/TimeSync.h"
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

constexpr int kRounds = 20;
// The cycle reaches both routers: the bare reads alternate between them.
constexpr char const* kRouters[] = {"0 0 0 0 0 0 0", "0 0 0 0 0 0 1"};

using Wall = std::chrono::steady_clock;

double Milliseconds(Wall::duration length) { return std::chrono::duration<double, std::milli>(length).count(); }

} // namespace

int main()
{
    benchtest::SandboxHome();
    InstallSteppedClock();
    try {
        benchtest::CapturedAppState state("EngineBench");
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        ScopedBench bench(builder.buildUnique());
        Clock::sleep_for(std::chrono::seconds(1)); // the link trains
        InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
        if (HALInit(0) != TEST_STATUS_PASS)
            throw std::runtime_error("HALInit failed on the bench");

        std::vector<double> cycles;
        std::vector<double> plainReads;
        std::size_t accesses = 0;
        for (int round = 0; round < kRounds; ++round) {
            const std::uint64_t mark = bench->events().mark();
            const Wall::time_point start = Wall::now();
            {
                TimeSync engine(SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE,
                                TimeSync::UNIFORM, nullptr);
                if (engine.initTest(0, 0, nullptr) != 0)
                    throw std::runtime_error("the cycle did not open on the conforming bench");
                engine.finishTest(false);
            }
            cycles.push_back(Milliseconds(Wall::now() - start));
            const std::size_t requests = benchtest::RequestsSince(*bench, mark);
            accesses += requests;

            const Wall::time_point readStart = Wall::now();
            for (std::size_t i = 0; i < requests; ++i) {
                unsigned int value = 0;
                HALReadDwordFromUSB4ConfigurationSpace(kRouters[i % 2], 0, "DEVICE", static_cast<unsigned short>(i % 8),
                                                       &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
            }
            plainReads.push_back(Milliseconds(Wall::now() - readStart));
            state.Clear();
            bench->events().clear();
        }
        HALRelease();

        const double cycle = benchtest::Median(cycles);
        const double reads = benchtest::Median(plainReads);
        std::printf("Time-sync cycle on set-up 43 (initTest, finishTest), %d rounds on the stepped clock:\n", kRounds);
        std::printf("  cycle:                 median %9.2f ms, %.1f configuration-space accesses each\n", cycle,
                    double(accesses) / kRounds);
        std::printf("  as plain dword reads:  median %9.2f ms\n", reads);
        std::printf("ratio: %.2f (target <= 2)\n", cycle / reads);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "engine_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
