#include "benchsim/fabric/Tmu.h"

#include <chrono>

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace fabric {

using namespace regs;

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
    m_PostTakenAt.reset();
}

std::uint32_t RouterTmu::read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now)
{
    if (m_PostTakenAt && now >= *m_PostTakenAt) {
        space.set(base + TMU_RTR_CS_24, 0);
        space.set(base + TMU_RTR_CS_25, 0);
        m_PostTakenAt.reset();
    }
    const std::uint32_t stored = space.value(base + offset);
    // Local time: nanoseconds since power-on with 16 fractional bits, 80 bits in all.
    const auto ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_PoweredOn).count());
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
    const bool posted = space.value(base + TMU_RTR_CS_24) != 0 || space.value(base + TMU_RTR_CS_25) != 0;
    if (posted)
        m_PostTakenAt = now + model::kPostTimeDelay;
    else
        m_PostTakenAt.reset();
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
