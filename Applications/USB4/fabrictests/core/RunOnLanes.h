#pragma once
// For which lane values a verification script runs.
#include <cstdint>

enum class RunOnLanes : std::uint32_t
{
    // Lane 0, then lane 1.
    EachLane = 0,
    Lane0 = 1,
    Lane1 = 2,
    // One run without a lane variable; every value above 3 behaves alike.
    BothLanes = 3,
};
