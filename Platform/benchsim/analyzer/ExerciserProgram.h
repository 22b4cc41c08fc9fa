#pragma once
// The exerciser's traffic generation. A program (".usb4g") is read line by line: "Wait <ms>"
// generates traffic for that long, "Pause <tag>" stops at a pause tag until resumed; lines
// starting with '#' or ';' are comments, and every other line is traffic that takes no time.
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

struct ProgramStep {
    enum class Kind { Wait, Pause } kind;
    std::int64_t value;
};

// AnalyzerError naming the line when a "Wait" or "Pause" has no proper number.
std::vector<ProgramStep> ParseExerciserProgram(std::string_view text);

// One unit's generation. The model never sleeps: a wait is answered at once with the time it
// would have taken, and that time counts as passed for the program from then on.
class Generation
{
public:
    struct WaitOutcome {
        std::int64_t spentMs = 0;
        int tag = 0;
        bool done = false;
    };

    void start(std::vector<ProgramStep> program);
    void stop();
    // Goes on from a pause tag; nothing happens otherwise.
    void resume();
    WaitOutcome waitForIdle(std::int64_t budgetMs) { return waitFor(budgetMs, false); }
    WaitOutcome waitForPauseTag(std::int64_t budgetMs) { return waitFor(budgetMs, true); }

    enum class State { Idle, Running, Paused };
    State state();

private:
    using duration = Clock::duration;
    Clock::time_point analyzerNow() const { return Clock::now() + m_skew; }
    // Moves the program on to the analyzer's present.
    void advance();
    // From the segment's start to the next pause tag or the end; the index of that pause, or none.
    duration segmentLength(std::size_t& pauseIndex) const;
    WaitOutcome waitFor(std::int64_t budgetMs, bool pauseTag);

    std::vector<ProgramStep> m_program;
    std::size_t m_next = 0;
    State m_state = State::Idle;
    int m_tag = 0;
    Clock::time_point m_segmentStart{};
    duration m_skew{};
};
