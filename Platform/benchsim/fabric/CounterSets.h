#pragma once
// An adapter's counter sets (its Counters configuration space), three dwords
// each: the 64-bit received count (packets, or payload bytes while byte
// counting is on) and the 32-bit dropped count. Under the lock software sees
// the received count as it stood at the last upload (a read of the router's
// TimeOffsetFromHR Low); writing any dword of a set clears the set.
#include "benchsim/fabric/PathRegisters.h"

#include <cstdint>
#include <vector>

namespace fabric {

class CounterSets
{
public:
    explicit CounterSets(std::uint32_t sets = 0) : m_Sets(sets) {}

    bool contains(std::uint32_t address, std::uint32_t count) const
    {
        return count != 0 && address + count <= regs::kCounterSetDwords * m_Sets.size();
    }
    bool hasSet(std::uint32_t set) const { return set < m_Sets.size(); }
    std::uint32_t read(std::uint32_t address, bool locked) const;
    void clear(std::uint32_t address) { m_Sets.at(address / regs::kCounterSetDwords) = {}; }
    void countReceived(std::uint32_t set, std::uint64_t amount) { m_Sets.at(set).received += amount; }
    void countDropped(std::uint32_t set) { ++m_Sets.at(set).dropped; }
    void upload();
    void reset() { m_Sets.assign(m_Sets.size(), {}); }

private:
    struct Set {
        std::uint64_t received = 0;
        std::uint64_t uploaded = 0;
        std::uint32_t dropped = 0;
    };
    std::vector<Set> m_Sets;
};

} // namespace fabric
