#pragma once
// The time management unit: the router's TMU capability, whose local time
// runs on the bench clock and whose posted time is taken up shortly after
// software writes it (post time reads 0 again and the local time runs on
// from the post local time), and each lane adapter's TMU capability, whose
// settings are stored as written.

#include <cstdint>
#include <optional>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kPostTimeNotCleared;

class RouterTmu
{
public:
    // Lays the capability out at `base`, its header pointing at `next`.
    static void LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next);

    void reset(Clock::time_point poweredOn);
    // The dword at `offset` from the capability's start. `postStuck`: a
    // posted time is never taken up.
    std::uint32_t read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                       bool postStuck);
    void written(const ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now);

private:
    Clock::time_point m_PoweredOn{};
    // Local time in nanoseconds is the time since power-on plus this.
    std::uint64_t m_OffsetNs = 0;
    std::optional<Clock::time_point> m_PostWrittenAt;
};

// A lane adapter's TMU capability at `base` (8 dwords, 10 on a version 2 router).
void LayOutAdapterTmu(ConfigSpace& space, std::uint16_t base, std::uint16_t next, unsigned version);
std::uint16_t AdapterTmuDwords(unsigned version);

} // namespace fabric
