#pragma once
// The fixture of the time-synchronisation engine's tests: the set-up fixture
// (captured log, bench, HAL, the operator for prompts) on the stepped clock,
// where every clock reading moves the clock 10 us and a control access lasts
// tens of microseconds, as on a link. The chapter 7 topologies are builders
// drawn where they are declared; the configuration-space writes the engine
// sent are read back from the bench's event log.
#include "SetupBench.h"

#include "fabrictests/timesync/TimeSync.h"

#include <cstdint>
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
};

// The router TMU capability of the bench's routers starts at this dword; the adapter one at kAdapterTmu.
inline constexpr unsigned kRouterTmu = 0x40;

// Set-up 43 (single endpoint):
//   [Host] version hostVersion (router under test)
//     1 |
//   [Device] version deviceVersion
BenchBuilder SingleEndpointBench(unsigned hostVersion = 2, unsigned deviceVersion = 2);
// Set-up 47 (multiple endpoint):
//   [Host] (router under test)
//     1 |        3 |
//   [Device]   [Device 2]
BenchBuilder MultipleEndpointBench();
// Set-ups 50 and 51 (hub 2nd hop):
//   [Host]
//     1 |
//   [Hub] hubVersion (router under test)
//     3 |
//   [Device] deviceVersion
BenchBuilder HubSecondHopBench(unsigned hubVersion = 2, unsigned deviceVersion = 2);
// Set-ups 52 and 53 (hub 3rd hop):
//   [Host] -1- [Device] -3- [Hub] (router under test) -3- [Device 2]
BenchBuilder HubThirdHopBench();
// Set-up 57 (device 2nd hop):
//   [Host]
//     1 |
//   [Device] (router under test)
BenchBuilder DeviceSecondHopBench();
// Set-up 58 (device 3rd hop):
//   [Host] -1- [Device] -3- [Device] (router under test)
BenchBuilder DeviceThirdHopBench();
