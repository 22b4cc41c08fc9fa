#include "benchsim/fabric/Path.h"

#include <algorithm>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"

namespace fabric {

using namespace regs;

const FaultSwitch kPendingStuck{
    "router.path.pending_stuck",
    "A path entry's Pending Packets bit stays set after its Valid bit is cleared, so path tear-down warns that the "
    "bit timed out."};

const FaultSwitch kPathValidAtReset{
    "router.path.valid_at_reset",
    "Every path entry but Path 0 comes out of reset with its Valid bit set, so TD 8.005 and TD 8.006 fail their "
    "Valid checks (requirement 8.2.4)."};

const FaultSwitch kValidClearUnanswered{
    "router.path.valid_clear_unanswered",
    "A router takes a write that clears a path entry's Valid bit but sends no Write Response for it, so the path "
    "tear-down tests see the write time out (5.4.1)."};

PathTable::PathTable(std::uint32_t maxHopId, std::uint32_t path0Credits, bool validAtReset)
    : m_PendingUntil(maxHopId + 1), m_Forwarded(maxHopId + 1, 0)
{
    for (std::uint32_t hop = 0; hop <= maxHopId; ++hop)
        m_Space.define(static_cast<std::uint16_t>(kPathEntryDwords * hop), kPathRegisters);
    m_Space.setReset(PATH_CS_0, fields::Make(PATH_CS_0_CREDITS_MASK, path0Credits));
    if (validAtReset)
        for (std::uint32_t hop = 1; hop <= maxHopId; ++hop)
            m_Space.setReset(kPathEntryDwords * hop + PATH_CS_0, PATH_CS_0_VALID);
}

void PathTable::reset()
{
    m_Space.reset();
    for (auto& pending : m_PendingUntil)
        pending.reset();
    std::fill(m_Forwarded.begin(), m_Forwarded.end(), 0);
}

unsigned PathTable::countForwarded(std::uint32_t hopId)
{
    return hopId < m_Forwarded.size() ? ++m_Forwarded[hopId] : 0;
}

bool PathTable::tornDown(std::uint32_t hopId) const
{
    return hopId < m_PendingUntil.size() && m_PendingUntil[hopId].has_value();
}

bool PathTable::clearsValid(std::uint32_t offset, std::span<const std::uint32_t> data) const
{
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        const std::uint32_t at = offset + i;
        if (at % kPathEntryDwords == PATH_CS_0 && m_Space.contains(at, 1) &&
            (m_Space.value(at) & PATH_CS_0_VALID) != 0 && (data[i] & PATH_CS_0_VALID) == 0)
            return true;
    }
    return false;
}

std::uint32_t PathTable::read(std::uint32_t offset, Clock::time_point now) const
{
    std::uint32_t value = m_Space.value(offset);
    const auto& pending = m_PendingUntil[offset / kPathEntryDwords];
    if (offset % kPathEntryDwords == PATH_CS_1 && pending && now < *pending)
        value |= PATH_CS_1_PENDING;
    return value;
}

std::optional<PathEntry> PathTable::entry(std::uint32_t hopId, Clock::time_point now) const
{
    if (hopId >= m_PendingUntil.size())
        return std::nullopt;
    const std::uint32_t at = kPathEntryDwords * hopId;
    return PathEntry{read(at + PATH_CS_0, now), read(at + PATH_CS_1, now)};
}

void PathTable::write(std::uint32_t offset, std::uint32_t value, Clock::time_point now, bool stuck)
{
    const std::uint32_t old = m_Space.write(offset, value);
    if (offset % kPathEntryDwords != PATH_CS_0)
        return;
    const bool wasValid = (old & PATH_CS_0_VALID) != 0;
    const bool valid = (m_Space.value(offset) & PATH_CS_0_VALID) != 0;
    auto& pending = m_PendingUntil[offset / kPathEntryDwords];
    if (wasValid && !valid)
        pending = stuck ? Clock::time_point::max() : now + model::kPendingDrainTime;
    else if (valid)
        pending.reset();
    if (!wasValid && valid)
        m_Forwarded[offset / kPathEntryDwords] = 0;
}

} // namespace fabric
