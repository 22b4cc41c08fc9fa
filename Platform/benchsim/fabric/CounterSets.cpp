#include "benchsim/fabric/CounterSets.h"

namespace fabric {

std::uint32_t CounterSets::read(std::uint32_t address, bool locked) const
{
    const Set& set = m_Sets.at(address / regs::kCounterSetDwords);
    const std::uint64_t received = locked ? set.uploaded : set.received;
    switch (address % regs::kCounterSetDwords) {
    case 0:
        return static_cast<std::uint32_t>(received);
    case 1:
        return static_cast<std::uint32_t>(received >> 32);
    default:
        return set.dropped;
    }
}

void CounterSets::upload()
{
    for (Set& set : m_Sets)
        set.uploaded = set.received;
}

} // namespace fabric
