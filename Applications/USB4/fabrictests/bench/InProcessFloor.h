#pragma once
// A suite's floor measured in the benchmark's own process: its functions run on the same bench
// under the process clock scaled as benchcmd's is, which adds up what they sleep; the control
// requests the bench was sent meanwhile; and one bare HAL read on that bench, the unit the
// accesses are counted in.
#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

} // namespace inprocessfloor
