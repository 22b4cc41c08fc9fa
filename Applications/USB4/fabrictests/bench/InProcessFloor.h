#pragma once
// A suite's floor measured in the benchmark's own process: its functions run on the same bench
// under the process clock scaled as benchcmd's is, which adds up what they sleep; the control
// requests the bench was sent meanwhile; and one bare HAL read on that bench, the unit the
// accesses are counted in.
#include "SuiteTiming.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"

class CVendorInfoFile;

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace inprocessfloor {

inline constexpr std::uint32_t kScale = 1000;
inline constexpr int kBareReads = 2000;
// Where the build keeps the analyzer files' local copies, below the programs' folder.
inline const char* const kAnalyzerFiles = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy";

inline double Seconds(std::chrono::steady_clock::duration length)
{
    return std::chrono::duration<double>(length).count();
}

class SleepCountingClock : public ScaledClock
{
public:
    SleepCountingClock() : ScaledClock(kScale) {}
    void sleep_for(duration length) override
    {
        m_Slept += length.count();
        ScaledClock::sleep_for(length);
    }
    Clock::duration slept() const { return Clock::duration(m_Slept.load()); }

private:
    std::atomic<Clock::duration::rep> m_Slept{0};
};

// The control requests the bench was sent since the mark.
inline std::size_t AccessesSince(Bench& bench, std::uint64_t mark)
{
    return bench.events()
        .select(
            [](const BenchEvent& event) {
                return event.kind == BenchEventKind::Packet && event.direction == PacketDirection::Downstream &&
                       event.address == 0;
            },
            mark)
        .size();
}

// The median time of one bare read of the host router's first dword, HAL initialised on the bench.
inline double BareReadSeconds()
{
    std::vector<double> reads;
    for (int i = 0; i < kBareReads; ++i) {
        unsigned value = 0;
        const auto start = std::chrono::steady_clock::now();
        HALReadDwordFromUSB4ConfigurationSpace("0 0 0 0 0 0 1", 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        reads.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(reads.begin(), reads.end());
    return reads[reads.size() / 2];
}

// What the suite's functions slept and asked, run in this process.
struct Floor
{
    Clock::duration waits{};
    // The bench file asks for the stepped clock: benchcmd's waits then pass at once.
    bool stepped = false;
    std::size_t accesses = 0;
    double bareReadSeconds = 0;
};

// Runs `run` on `bench` (below the programs' folder) in a scratch folder with the analyzer files,
// the programs' tools and VIFs beside it, the VIF `vif` loaded (none when null) and the HAL
// initialised, and measures it.
Floor MeasureInProcess(const std::filesystem::path& programs, const char* bench, const char* vif,
                       const std::function<void(CVendorInfoFile*)>& run);

// The suite through benchcmd `runs` times beside the floor: prints the median wall time, the floor,
// the wall time beyond the waits against `targetSeconds`, the `extra` lines and the ratio last.
// Throws when a run does not pass.
void ReportAgainstFloor(const std::filesystem::path& programs, const char* title, const SuiteTiming& timing,
                        int runs, const Floor& floor, double targetSeconds, const std::string& extra = {});

// main() of an in-process chapter benchmark: a home of its own, the captured log, the XML platform and
// the operator's answers; prints a failure under `name` and returns 1.
int RunChapterBenchmark(const char* name, const std::function<void()>& body);

} // namespace inprocessfloor
