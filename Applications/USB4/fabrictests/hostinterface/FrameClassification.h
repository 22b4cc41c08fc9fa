#pragma once
// How TD 12.008 judges the frames the exerciser sent: each frame by its
// receive descriptor's status word, then a step's counts against what the
// exerciser sent intact.
#include <cstdint>

namespace hostinterface {

struct FrameCounts {
    unsigned received = 0;
    unsigned good = 0;
    unsigned bad = 0;
    unsigned crcFlagged = 0;
};

// Counts one frame; returns the note written after it (empty for an intact frame).
const char* ClassifyFrame(std::uint32_t status, FrameCounts& counts);
// The step's summary, then the intact-frame check and, when more than the intact frames came,
// the CRC check, each failing requirement 12.4.1.11.
void JudgeFrameCounts(const FrameCounts& counts, unsigned framesSent, unsigned goodFramesSent);

} // namespace hostinterface
