#pragma once
// The time management unit: the router's TMU capability, whose Local Time
// runs on the router's own clock (the bench clock off by the router's clock
// offset) from power-on, or from the time last posted: it takes Post Local
// Time when its Local Time reaches Post Time, and Post Time reads 0 again.
// Its statistics (time and frequency offsets, propagation delay, computation
// time stamp) are what its upstream link's time sync gives it at handshakes
// (TmuLink.h); a router without one, the host router, keeps them at 0. Each
// lane adapter's TMU capability stores its settings as written; its counts
// are the link's.

#include <cstdint>
#include <optional>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kPostTimeNotCleared;
extern const FaultSwitch kPostTakenEarly;
extern const FaultSwitch kPostLocalTimeIgnored;
extern const FaultSwitch kLocalTimeFast;

// What the router's TMU capability reports of itself, and its clock.
struct TmuSupport {
    bool uniDirectional = true; // UCAP
    bool timeSync = true;       // TSNS clear
    // How far the router's local clock runs from nominal, in parts per million.
    double clockOffsetPpm = 0;
};

// How a router's TMU departs from the definition (its fault switches).
struct TmuFaults {
    bool neverTaken = false;       // Post Time keeps its value, the local time runs on
    bool takenEarly = false;       // a future Post Time is taken at once
    bool localTimeIgnored = false; // Post Time clears, the local time runs on
    bool localTimeFast = false;    // the Local Time counter runs 1.5 % fast
};

// TMU times count units of 2^-16 ns.
inline constexpr double kTmuUnitsPerNs = 65536.0;

// A time of the TMU: whole nanoseconds and a fraction in units of 2^-16 ns.
struct TmuTime {
    std::uint64_t ns = 0;
    std::uint16_t fraction = 0;
    // The low 64 bits of the 80-bit register value, in units of 2^-16 ns.
    std::uint64_t units() const { return ns << 16 | fraction; }
};

// What the TMU computes at a handshake, as its registers hold it.
struct TmuStatistics {
    std::uint64_t timeOffsetFromHR = 0;  // two's complement, units of 2^-16 ns
    std::uint64_t timeOffsetFromDFP = 0;
    std::uint32_t freqOffsetFromHR = 0;  // two's complement, units of 2^-41
    std::uint32_t freqOffsetFromDFP = 0;
    // Measured at bi-directional handshakes only; otherwise the last measurement stays.
    std::optional<std::uint64_t> propagationDelay;
    TmuTime computationTimeStamp;
};

class RouterTmu
{
public:
    // Lays the capability out at `base`, its header pointing at `next`.
    static void LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next, const TmuSupport& support);
    // The statistics registers take the values computed at a handshake.
    static void Store(ConfigSpace& space, std::uint16_t base, const TmuStatistics& statistics);
    static TmuTime StoredTimeStamp(const ConfigSpace& space, std::uint16_t base);

    void reset(Clock::time_point poweredOn, double clockOffsetPpm);
    // The dword at `offset` from the capability's start.
    std::uint32_t read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                       const TmuFaults& faults);
    void written(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                 const TmuFaults& faults);
    // Takes the posted time once the local time has reached Post Time.
    void follow(ConfigSpace& space, std::uint16_t base, Clock::time_point now, const TmuFaults& faults);

    // The Local Time as the router's clock keeps it at `at`, and its counter as it reads.
    TmuTime localTime(Clock::time_point at) const;
    TmuTime counter(Clock::time_point at, const TmuFaults& faults) const;
    // The clock's offset from nominal as a fraction (30 PPM: 3e-5).
    double clockOffset() const noexcept { return m_ClockOffset; }
    // A read of a statistics dword at or below the one read last starts a new pass over them: the
    // dwords a pass reads in rising order belong to one handshake, as their multi-dword values need.
    bool startsStatisticsPass(std::uint32_t offset);

private:
    TmuTime timeAt(Clock::time_point at, double scale) const;

    double m_ClockOffset = 0;
    // The Local Time was m_BaseNs at m_BaseAt (power-on, or the last posting taken).
    std::uint64_t m_BaseNs = 0;
    Clock::time_point m_BaseAt{};
    // A posting waits from the write of Post Time's high dword: the low dword alone, written
    // first, never starts one.
    std::optional<Clock::time_point> m_PostArmedAt;
    std::optional<std::uint32_t> m_LastStatisticRead;
};

// A lane adapter's TMU capability at `base` (8 dwords, 10 on a version 2 router).
void LayOutAdapterTmu(ConfigSpace& space, std::uint16_t base, std::uint16_t next, unsigned version);
std::uint16_t AdapterTmuDwords(unsigned version);

} // namespace fabric
