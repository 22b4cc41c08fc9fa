#pragma once
// Runs of alike records on a link. The traffic a link carries on its own, over and over (credit
// grants and syncs, time sync handshakes), goes into the trace as one event for each run of
// alike records: it stands for `count` of them, one every `interval` from the event's time. A
// run's bytes end in its count (4) and its interval in nanoseconds (4), little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "groundwork/Clock.h"

struct BenchEvent;

namespace fabric {

inline constexpr std::size_t kRunTailBytes = 8;

struct RecordRun {
    std::uint32_t count = 1;
    Clock::duration interval{};
};

// The longest stretch one run may cover (a recording of a day), and so the most records a run
// of `interval` holds.
std::uint32_t MostInRun(Clock::duration interval);

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value);
// The first four bytes of `bytes`.
std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes);

void AppendRun(std::vector<std::uint8_t>& bytes, const RecordRun& run);
// The run the last kRunTailBytes of `bytes` hold; nothing for a run no recording could hold (a
// damaged trace file) or bytes too short.
std::optional<RecordRun> ReadRun(std::span<const std::uint8_t> bytes);

// The packets a trace event stands for: a run's count, one for any other packet, none for any
// other event.
std::uint64_t RecordedPackets(const BenchEvent& event);

} // namespace fabric
