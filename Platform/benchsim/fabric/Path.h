#pragma once
// An adapter's path configuration space: one entry per input HopID from 0 to
// Max Input HopID. When software clears a valid entry's Valid bit the router
// flushes the path: Pending Packets reads 1 until the packets have drained.

#include <optional>
#include <span>
#include <vector>

#include "benchsim/fabric/ConfigSpace.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kPendingStuck;
extern const FaultSwitch kPathValidAtReset;
extern const FaultSwitch kValidClearUnanswered;

// One path entry's two dwords, PATH_CS_0 and PATH_CS_1.
struct PathEntry {
    std::uint32_t cs0 = 0;
    std::uint32_t cs1 = 0;
};

class PathTable
{
public:
    // Entries 0 to maxHopId; path 0 starts with `path0Credits` allocated.
    // validAtReset: the planted fault, every entry but Path 0 valid at reset.
    PathTable(std::uint32_t maxHopId, std::uint32_t path0Credits, bool validAtReset = false);

    bool contains(std::uint32_t offset, std::uint32_t count) const { return m_Space.contains(offset, count); }
    std::uint32_t maxHopId() const { return static_cast<std::uint32_t>(m_Forwarded.size()) - 1; }
    void reset();
    std::uint32_t read(std::uint32_t offset, Clock::time_point now) const;
    // The entry of an input HopID; nothing past the last.
    std::optional<PathEntry> entry(std::uint32_t hopId, Clock::time_point now) const;
    // `stuck`: the pending bit of a flushed path never clears.
    void write(std::uint32_t offset, std::uint32_t value, Clock::time_point now, bool stuck);
    // Software cleared the entry's Valid bit and has not set it again.
    bool tornDown(std::uint32_t hopId) const;
    // Writing `data` at `offset` clears the Valid bit of a valid entry.
    bool clearsValid(std::uint32_t offset, std::span<const std::uint32_t> data) const;
    // One more packet taken by the entry of `hopId` since its path was set up: the count, 1 first.
    unsigned countForwarded(std::uint32_t hopId);

private:
    ConfigSpace m_Space;
    // Per entry: when Pending Packets clears (time_point::max(): never).
    std::vector<std::optional<Clock::time_point>> m_PendingUntil;
    // Per entry: packets taken since it became valid.
    std::vector<unsigned> m_Forwarded;
};

} // namespace fabric
