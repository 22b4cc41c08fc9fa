#pragma once
// What the fabric received from the host on one transmit ring, read from the
// bench's event log.

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"

#include <cstdint>
#include <vector>

inline std::vector<std::vector<std::uint8_t>> FramesSentSince(Bench& bench, std::uint64_t mark, unsigned int ring = 0)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (BenchEvent const& event : bench.events().select(
             [ring](BenchEvent const& e) {
                 return e.kind == BenchEventKind::Packet && e.direction == PacketDirection::Downstream &&
                        e.address == ring;
             },
             mark))
        frames.push_back(event.bytes);
    return frames;
}
