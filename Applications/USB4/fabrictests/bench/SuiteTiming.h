#pragma once
// What the chapter benchmarks share: a suite run through benchcmd in a home of its own, the
// process clock scaled as benchcmd's is while it adds up what is slept, and the time of one
// bare HAL read, the unit a floor counts its bench accesses in.
#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace suitetiming {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

inline constexpr std::uint32_t kScale = 1000;
inline constexpr int kBareReads = 2000;
// Where the build keeps the analyzer files' local copies, below the programs' folder.
inline const char* const kAnalyzerFiles = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy";

inline fs::path Programs()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

inline double Seconds(Wall::duration length)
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

struct SuiteRun
{
    const char* bench; // below the programs' folder
    const char* suite;
    const char* vif;   // empty: the bench's operator answers the picker
};

// One whole suite run in a home of its own; its wall time in seconds.
inline double RunSuite(const SuiteRun& run, const fs::path& home)
{
    fs::create_directories(home / "Documents");
    fs::create_directories(home / ".config" / "Norvane");
    std::ofstream(home / ".config" / "Norvane" / "benchcmd.conf") << "[Installed]\nbenchcmd=1\n";
    const std::string vif = *run.vif ? std::string(" -vif ") + run.vif : std::string();
    const std::string command = "cd '" + Programs().string() + "' && env -u MP_EXPLICIT HOME='" + home.string() +
                                "' XDG_CONFIG_HOME='" + home.string() + "/.config' XDG_DATA_HOME='" + home.string() +
                                "/.local/share' ZEL_TIME_SCALE=" + std::to_string(kScale) + " ZEL_BENCH=" + run.bench +
                                " ./benchcmd -app benchcmd -ts " + run.suite + vif + " < /dev/null > '" +
                                (home / "console.txt").string() + "' 2>&1";
    const auto start = Wall::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("benchcmd failed; see " + (home / "console.txt").string());
    return Seconds(Wall::now() - start);
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// The median time of one bare read of the host router's first dword, HAL initialised.
inline double BareReadSeconds()
{
    std::vector<double> reads;
    for (int i = 0; i < kBareReads; ++i) {
        unsigned value = 0;
        const auto start = Wall::now();
        HALReadDwordFromUSB4ConfigurationSpace("0 0 0 0 0 0 1", 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        reads.push_back(Seconds(Wall::now() - start));
    }
    return MedianOf(std::move(reads));
}

} // namespace suitetiming
