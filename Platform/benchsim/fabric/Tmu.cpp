#include "benchsim/fabric/Tmu.h"

#include <algorithm>
#include <chrono>
#include <cmath>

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

const FaultSwitch kLocalTimeFast{
    "router.tmu.local_time_fast",
    "Device routers' Local Time counter runs 1.5 % fast while their TMU computes its offsets from the true "
    "clock, so the local time check measures intervals of about 1.015 s and fails on their average (956, 957)."};

namespace {

// The fault's counter runs this much faster than the clock.
constexpr double kFastCounterScale = 1.015;

std::uint64_t Qword(const ConfigSpace& space, std::uint32_t low)
{
    return space.value(low) | (std::uint64_t(space.value(low + 1)) << 32);
}

void SetQword(ConfigSpace& space, std::uint32_t low, std::uint64_t value)
{
    space.set(low, static_cast<std::uint32_t>(value));
    space.set(low + 1, static_cast<std::uint32_t>(value >> 32));
}

// Dword `index` of an 80-bit time (the Local Time, the computation time stamp); the third
// holds bits 79:64 in its bits 15:0 and keeps the rest.
std::uint32_t TimeDword(const TmuTime& time, std::uint32_t index, std::uint32_t stored)
{
    const std::uint64_t units = time.units();
    switch (index) {
    case 0:
        return static_cast<std::uint32_t>(units);
    case 1:
        return static_cast<std::uint32_t>(units >> 32);
    default:
        return fields::Replace(stored, TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK, static_cast<std::uint32_t>(time.ns >> 48));
    }
}

bool IsStatistic(std::uint32_t offset)
{
    return offset >= TMU_RTR_CS_4 && offset <= TMU_RTR_CS_14;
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
    space.setReset(base + TMU_RTR_CS_15, fields::Make(TMU_RTR_CS_15_FREQ_AVG_MASK, model::kTmuAveragingConstant) |
                                             fields::Make(TMU_RTR_CS_15_DELAY_AVG_MASK, model::kTmuAveragingConstant) |
                                             fields::Make(TMU_RTR_CS_15_OFFSET_AVG_MASK, model::kTmuAveragingConstant) |
                                             fields::Make(TMU_RTR_CS_15_ERROR_AVG_MASK, model::kTmuAveragingConstant));
}

void RouterTmu::Store(ConfigSpace& space, std::uint16_t base, const TmuStatistics& statistics)
{
    SetQword(space, base + TMU_RTR_CS_4, statistics.timeOffsetFromHR);
    SetQword(space, base + TMU_RTR_CS_6, statistics.timeOffsetFromDFP);
    space.set(base + TMU_RTR_CS_8, statistics.freqOffsetFromHR);
    space.set(base + TMU_RTR_CS_9, statistics.freqOffsetFromDFP);
    if (statistics.propagationDelay)
        SetQword(space, base + TMU_RTR_CS_10, *statistics.propagationDelay);
    for (std::uint32_t i = 0; i < 3; ++i)
        space.set(base + TMU_RTR_CS_12 + i,
                  TimeDword(statistics.computationTimeStamp, i, space.value(base + TMU_RTR_CS_12 + i)));
}

TmuTime RouterTmu::StoredTimeStamp(const ConfigSpace& space, std::uint16_t base)
{
    const std::uint32_t low = base + TMU_RTR_CS_12;
    TmuTime stamp;
    stamp.ns = (std::uint64_t(fields::Get(space.value(low + 2), TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK)) << 48) |
               (std::uint64_t(space.value(low + 1)) << 16) | (space.value(low) >> 16);
    stamp.fraction = static_cast<std::uint16_t>(space.value(low));
    return stamp;
}

void RouterTmu::reset(Clock::time_point poweredOn, double clockOffsetPpm)
{
    m_ClockOffset = clockOffsetPpm * 1e-6;
    m_BaseNs = 0;
    m_BaseAt = poweredOn;
    m_PostArmedAt.reset();
    m_LastStatisticRead.reset();
}

TmuTime RouterTmu::timeAt(Clock::time_point at, double scale) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - m_BaseAt).count();
    // Whole nanoseconds of the nominal clock, and what the clock's offset (and a fast counter) add.
    const double extra = static_cast<double>(elapsed) * (m_ClockOffset * scale + (scale - 1));
    const double whole = std::floor(extra);
    TmuTime time;
    time.ns = m_BaseNs + static_cast<std::uint64_t>(elapsed) + static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
    time.fraction = static_cast<std::uint16_t>((extra - whole) * kTmuUnitsPerNs);
    return time;
}

TmuTime RouterTmu::localTime(Clock::time_point at) const
{
    return timeAt(at, 1);
}

TmuTime RouterTmu::counter(Clock::time_point at, const TmuFaults& faults) const
{
    return timeAt(at, faults.localTimeFast ? kFastCounterScale : 1);
}

void RouterTmu::follow(ConfigSpace& space, std::uint16_t base, Clock::time_point now, const TmuFaults& faults)
{
    if (!m_PostArmedAt || faults.neverTaken)
        return;
    const std::uint64_t postTime = Qword(space, base + TMU_RTR_CS_24);
    const std::uint64_t local = counter(now, faults).ns;
    if (!faults.takenEarly && local < postTime)
        return;
    // Taken the moment the local time reached Post Time, or when it was posted if it already had.
    Clock::time_point takenAt = *m_PostArmedAt;
    if (!faults.takenEarly) {
        const auto ahead = static_cast<double>(local - postTime) / (1 + m_ClockOffset);
        const Clock::time_point reached =
            now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::nano>(ahead));
        takenAt = std::max(takenAt, reached);
    }
    if (!faults.localTimeIgnored) {
        m_BaseNs = Qword(space, base + TMU_RTR_CS_22);
        m_BaseAt = takenAt;
    }
    space.set(base + TMU_RTR_CS_24, 0);
    space.set(base + TMU_RTR_CS_25, 0);
    m_PostArmedAt.reset();
}

bool RouterTmu::startsStatisticsPass(std::uint32_t offset)
{
    if (!IsStatistic(offset)) {
        m_LastStatisticRead.reset();
        return false;
    }
    const bool starts = !m_LastStatisticRead || offset <= *m_LastStatisticRead;
    m_LastStatisticRead = offset;
    return starts;
}

std::uint32_t RouterTmu::read(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                              const TmuFaults& faults)
{
    follow(space, base, now, faults);
    const std::uint32_t stored = space.value(base + offset);
    if (offset >= TMU_RTR_CS_1 && offset <= TMU_RTR_CS_3)
        return TimeDword(counter(now, faults), offset - TMU_RTR_CS_1, stored);
    return stored;
}

void RouterTmu::written(ConfigSpace& space, std::uint16_t base, std::uint32_t offset, Clock::time_point now,
                        const TmuFaults& faults)
{
    m_LastStatisticRead.reset();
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
