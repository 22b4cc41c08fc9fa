#pragma once
// Timing of configuration-space reads on the simulated bench, shared by
// controlport_bench and hal_bench.

#include "BenchFigures.h"

#include <algorithm>
#include <chrono>
#include <vector>

// Times count calls of read(i), each alone, on the wall clock.
template <typename Read>
ReadFigures TimeReads(int count, Read&& read)
{
    using Wall = std::chrono::steady_clock;
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Wall::now();
        read(i);
        microseconds.push_back(std::chrono::duration<double, std::micro>(Wall::now() - start).count());
    }
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}
