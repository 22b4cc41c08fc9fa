#pragma once
// The shape TD 4.032 to TD 4.035 share: a sequence of exerciser runs, one a part, each with its
// banner, its DFP start's enumeration parameters and its pause before the finish, and after
// each part what the test does before the next (save the trace, flush, check for an abort).
// The verdicts come from the verification scripts and the frame's checks alone.
#include "fabrictests/logical/LogicalLayerExerciser.h"

#include <array>
#include <vector>

struct TrainingPart
{
    enum class SaveTrace { No, UnderShortName, UnderRunName };
    enum class AbortCheck { No, Helper, Interface };

    const char* ruleBefore;
    const char* title;
    const char* ruleAfter;
    std::array<std::uint32_t, 9> params;
    // Between a DFP start that succeeded and the finish.
    unsigned pauseMs;
    ExerciserFiles& dfp;
    ExerciserFiles& ufp;
    // After the part.
    SaveTrace save;
    bool flush;
    AbortCheck abort;
    // On the UFP set-up the part is not run; the test's skip notice stands in for it.
    bool skippedOnUfp = false;
};

struct TrainingTest
{
    const char* shortName;
    RunOnLanes lanes;
    std::vector<TrainingPart> parts;
    const char* ufpSkipNotice = nullptr;
};

void RunTrainingParts(ExerciserTest& test, const TrainingTest& parts);
