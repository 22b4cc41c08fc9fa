#include "benchsim/fabric/Tmu.h"

#include <chrono>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace fabric {

using namespace regs;

const FaultSwitch kPostTimeNotCleared{
    "router.tmu.post_time_not_cleared",
    "Device routers never take up a posted time: post time keeps the value written and the local time is not "
    "set, so the initial time posting warns that the router did not set post time to 0."};

namespace {

std::uint64_t Nanoseconds(Clock::duration elapsed)
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::uint64_t Qword(const ConfigSpace& space, std::uint32_t low)
{
    return space.value(low) | (std::uint64_t(space.value(low + 1)) << 32);
}

} // namespace

void RouterTmu::LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next)
{
    space.extend(base + kTmuRouterDwords);
    space.define(base, kTmuRouterRegisters);
    space.setReset(base + TMU_RTR_CS_0, CapabilityHeader(CapabilityId::Tmu, next) |
                                            fields::Make(TMU_RTR_CS_0_FREQ_WINDOW_MASK, model::kTmuFrequencyWindow));
}

void RouterTmu::reset(Clock::time_point poweredOn)
{
    m_PoweredOn = poweredOn;
    m_OffsetNs = 0;
    m_PostWrittenAt.reset();
}

std::uint32_t RouterTmu::read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                              bool postStuck)
{
    if (m_PostWrittenAt && !postStuck && now >= *m_PostWrittenAt + model::kPostTimeDelay) {
        // The local time runs on from the post local time, counted from the post's write.
        m_OffsetNs = Qword(space, base + TMU_RTR_CS_22) - Nanoseconds(*m_PostWrittenAt - m_PoweredOn);
        space.set(base + TMU_RTR_CS_24, 0);
        space.set(base + TMU_RTR_CS_25, 0);
        m_PostWrittenAt.reset();
    }
    const std::uint32_t stored = space.value(base + offset);
    // Local time: nanoseconds with 16 fractional bits, 80 bits in all.
    const std::uint64_t ns = Nanoseconds(now - m_PoweredOn) + m_OffsetNs;
    switch (offset) {
    case TMU_RTR_CS_1:
        return static_cast<std::uint32_t>(ns << 16);
    case TMU_RTR_CS_2:
        return static_cast<std::uint32_t>(ns >> 16);
    case TMU_RTR_CS_3:
        return fields::Replace(stored, TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK, static_cast<std::uint32_t>(ns >> 48));
    default:
        return stored;
    }
}

void RouterTmu::written(const ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now)
{
    if (offset != TMU_RTR_CS_24 && offset != TMU_RTR_CS_25)
        return;
    if (Qword(space, base + TMU_RTR_CS_24) != 0)
        m_PostWrittenAt = now;
    else
        m_PostWrittenAt.reset();
}

std::uint16_t AdapterTmuDwords(unsigned version)
{
    return version >= 2 ? kTmuAdapterDwordsV2 : kTmuAdapterDwordsV1;
}

void LayOutAdapterTmu(ConfigSpace& space, std::uint16_t base, std::uint16_t next, unsigned version)
{
    space.extend(base + AdapterTmuDwords(version));
    space.define(base, kTmuAdapterRegisters);
    if (version >= 2)
        space.define(base, kTmuAdapterRegistersV2);
    space.setReset(base + TMU_ADP_CS_0, CapabilityHeader(CapabilityId::Tmu, next));
}

} // namespace fabric
