#pragma once
// The time management unit: the router's TMU capability, whose local time
// runs on the bench clock and whose posted time is taken up (post time reads
// 0 again) shortly after software writes it, and each lane adapter's TMU
// capability, whose settings are stored as written.

#include <cstdint>
#include <optional>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

namespace fabric {

class RouterTmu
{
public:
    // Lays the capability out at `base`, its header pointing at `next`.
    static void LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next);

    void reset(Clock::time_point poweredOn);
    // The dword at `offset` from the capability's start.
    std::uint32_t read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now);
    void written(const ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now);

private:
    Clock::time_point m_PoweredOn{};
    std::optional<Clock::time_point> m_PostTakenAt;
};

// A lane adapter's TMU capability at `base` (8 dwords, 10 on a version 2 router).
void LayOutAdapterTmu(ConfigSpace& space, std::uint16_t base, std::uint16_t next, unsigned version);
std::uint16_t AdapterTmuDwords(unsigned version);

} // namespace fabric
