#pragma once
// The exerciser's traffic generation. A program (".usb4g") is read line by line: "Wait <ms>"
// generates traffic for that long, "Pause <tag>" stops at a pause tag until resumed; lines
// starting with '#' or ';' are comments, and every other line is traffic that takes no time.
// Programs read settings from include files (".ginc"): "Include <file>" reads one, named from
// the program's folder; "If <name> = <value>", "Else" and "EndIf" follow the lines between
// only as the setting says; "Wait" and "Pause" take a setting's name in place of a number.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

struct ProgramStep {
    enum class Kind { Wait, Pause } kind;
    std::int64_t value;
};

// The settings of include files, by name.
using ExerciserSettings = std::map<std::string, std::string>;

// An include file: blank lines, comment lines starting with '#' and settings "<name> = <value>",
// "CONST" (any case) before the name allowed; blanks around the value are padding. The last
// line needs no line feed. AnalyzerError naming the file and the line for anything else.
ExerciserSettings ParseIncludeFile(std::string_view text, const std::string& path);
// The path of a file a program includes: its name taken from the program's folder, ".."
// climbing one folder (never above the drive).
std::string IncludedPath(std::string_view program, std::string_view name);

// Reads the include file a program names; empty: the program may include nothing.
using IncludeReader = std::function<ExerciserSettings(std::string_view name)>;

// AnalyzerError naming the line when a "Wait" or "Pause" has no proper number or setting, an
// "If" has no "<name> = <value>", the "If"s and "EndIf"s do not pair, or an include fails.
std::vector<ProgramStep> ParseExerciserProgram(std::string_view text, const IncludeReader& include = {});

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
