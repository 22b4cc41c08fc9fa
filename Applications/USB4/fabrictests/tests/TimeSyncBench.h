#pragma once
// The fixture of the time-synchronisation engine's tests: the set-up fixture
// (captured log, bench, HAL, the operator for prompts) on the stepped clock,
// where every clock reading moves the clock 10 us, as on a link; the
// configuration-space writes the engine sent are read back from the bench's
// event log.
#include "SetupBench.h"
#include "TimeSyncTopologies.h"

#include "fabrictests/timesync/TimeSync.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TimeSyncBenchTest : public SetupBenchTest
{
protected:
    TimeSyncBenchTest();

    struct ConfigWrite
    {
        std::string route; // the HAL's text form
        bool routerSpace;
        unsigned adapter;
        unsigned address;
        std::uint32_t value;
        Clock::time_point when;
    };
    static std::uint64_t Mark();
    static std::vector<ConfigWrite> WritesSince(std::uint64_t mark);
    // A register as an observer reads it, without a packet.
    std::uint32_t Peek(const char* route, bool routerSpace, unsigned adapter, unsigned address) const;
    // A register as the hardware itself sets it.
    void Poke(const char* route, bool routerSpace, unsigned adapter, unsigned address, std::uint32_t value) const;
    // Installs the bench and makes the engine of the set-up type on it, without an analyzer.
    TimeSync& Open(BenchBuilder builder, SETUP_TYPE type, TimeSync::TMUMode mode = TimeSync::BI_HIFI,
                   TimeSync::AdjustTMUMode adjust = TimeSync::KEEP_TMU_MODE,
                   TimeSync::NonUniform nonUniform = TimeSync::UNIFORM, RouterUSB4Version* required = nullptr);

    std::unique_ptr<TimeSync> m_engine;
};
