#pragma once
// The time management unit: the router's TMU capability, whose local time
// runs on the bench clock and which takes a posted time when its local time
// reaches Post Time (Post Local Time becomes its local time and Post Time
// reads 0 again), and each lane adapter's TMU capability, whose settings are
// stored as written.

#include <cstdint>
#include <optional>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kPostTimeNotCleared;
extern const FaultSwitch kPostTakenEarly;
extern const FaultSwitch kPostLocalTimeIgnored;

// What the router's TMU capability reports of itself.
struct TmuSupport {
    bool uniDirectional = true; // UCAP
    bool timeSync = true;       // TSNS clear
};

// How a router's time posting departs from the definition (its fault switches).
struct PostingFaults {
    bool neverTaken = false;       // Post Time keeps its value, the local time runs on
    bool takenEarly = false;       // a future Post Time is taken at once
    bool localTimeIgnored = false; // Post Time clears, the local time runs on
};

class RouterTmu
{
public:
    // Lays the capability out at `base`, its header pointing at `next`.
    static void LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next, const TmuSupport& support);

    void reset(Clock::time_point poweredOn);
    // The dword at `offset` from the capability's start.
    std::uint32_t read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                       const PostingFaults& faults);
    void written(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                 const PostingFaults& faults);

private:
    // Local time in nanoseconds.
    std::uint64_t localTime(Clock::time_point now) const;
    // Takes the posted time once the local time has reached Post Time.
    void follow(ConfigSpace& space, std::uint16_t base, Clock::time_point now, const PostingFaults& faults);

    Clock::time_point m_PoweredOn{};
    // Local time in nanoseconds is the time since power-on plus this.
    std::uint64_t m_OffsetNs = 0;
    // A posting waits from the write of Post Time's high dword: the low dword alone, written
    // first, never starts one.
    std::optional<Clock::time_point> m_PostArmedAt;
};

// A lane adapter's TMU capability at `base` (8 dwords, 10 on a version 2 router).
void LayOutAdapterTmu(ConfigSpace& space, std::uint16_t base, std::uint16_t next, unsigned version);
std::uint16_t AdapterTmuDwords(unsigned version);

} // namespace fabric
