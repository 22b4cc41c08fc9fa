#pragma once
// What the benchmark programs on the simulated bench share: the median of
// their timings, and the count of requests the host sent on ring 0, which
// their bare-access baselines repeat.
#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchtest {

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Requests the host sent on ring 0 since `mark`.
inline std::size_t RequestsSince(Bench& bench, std::uint64_t mark)
{
    return bench.events()
        .select([](BenchEvent const& e) {
                    return e.kind == BenchEventKind::Packet && e.direction == PacketDirection::Downstream &&
                           e.address == 0;
                },
                mark)
        .size();
}

} // namespace benchtest
