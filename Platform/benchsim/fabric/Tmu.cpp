#include "benchsim/fabric/Tmu.h"

#include <algorithm>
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
    "set, so a time posting finds Post Time still set when its read counter expires (7.6.3.1)."};
const FaultSwitch kPostTakenEarly{
    "router.tmu.post_taken_early",
    "Every router takes a posted time as soon as Post Time is written, however far ahead it lies, so the future "
    "time posting finds Post Time cleared on its first polls and reports it expired too soon (7.6.3.1)."};
const FaultSwitch kPostLocalTimeIgnored{
    "router.tmu.post_local_time_ignored",
    "Every router clears Post Time when its local time reaches it but keeps its own local time instead of Post "
    "Local Time, so the time postings find a local time prefix that does not match the posted value (7.6.3.1)."};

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

void RouterTmu::LayOut(ConfigSpace& space, std::uint16_t base, std::uint16_t next, const TmuSupport& support)
{
    space.extend(base + kTmuRouterDwords);
    space.define(base, kTmuRouterRegisters);
    space.setReset(base + TMU_RTR_CS_0, CapabilityHeader(CapabilityId::Tmu, next) |
                                            fields::Make(TMU_RTR_CS_0_FREQ_WINDOW_MASK, model::kTmuFrequencyWindow) |
                                            (support.uniDirectional ? TMU_RTR_CS_0_UCAP : 0) |
                                            (support.timeSync ? 0 : TMU_RTR_CS_0_TSNS));
}

void RouterTmu::reset(Clock::time_point poweredOn)
{
    m_PoweredOn = poweredOn;
    m_OffsetNs = 0;
    m_PostArmedAt.reset();
}

std::uint64_t RouterTmu::localTime(Clock::time_point now) const
{
    return Nanoseconds(now - m_PoweredOn) + m_OffsetNs;
}

void RouterTmu::follow(ConfigSpace& space, std::uint16_t base, Clock::time_point now, const PostingFaults& faults)
{
    if (!m_PostArmedAt || faults.neverTaken)
        return;
    const std::uint64_t postTime = Qword(space, base + TMU_RTR_CS_24);
    const std::uint64_t local = localTime(now);
    if (!faults.takenEarly && local < postTime)
        return;
    // Taken the moment the local time reached Post Time, or when it was posted if it already had.
    Clock::time_point takenAt = *m_PostArmedAt;
    if (!faults.takenEarly) {
        const Clock::time_point reached = now - std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::nanoseconds(local - postTime));
        takenAt = std::max(takenAt, reached);
    }
    if (!faults.localTimeIgnored)
        m_OffsetNs = Qword(space, base + TMU_RTR_CS_22) - Nanoseconds(takenAt - m_PoweredOn);
    space.set(base + TMU_RTR_CS_24, 0);
    space.set(base + TMU_RTR_CS_25, 0);
    m_PostArmedAt.reset();
}

std::uint32_t RouterTmu::read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                              const PostingFaults& faults)
{
    follow(space, base, now, faults);
    const std::uint32_t stored = space.value(base + offset);
    // Local time: nanoseconds with 16 fractional bits, 80 bits in all.
    const std::uint64_t ns = localTime(now);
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

void RouterTmu::written(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                        const PostingFaults& faults)
{
    if (offset == TMU_RTR_CS_25) {
        if (Qword(space, base + TMU_RTR_CS_24) != 0)
            m_PostArmedAt = now;
        else
            m_PostArmedAt.reset();
    }
    follow(space, base, now, faults);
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
