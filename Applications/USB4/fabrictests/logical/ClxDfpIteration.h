#pragma once
// What the CLx entry and exit error tests (TD 4.037, TD 4.038) do on DFP set-ups around one
// exerciser run: the start, the router under test's lane adapter towards the exerciser and
// the CLx states it supports at the first pause tag, the state enabled for the run and
// disabled after it, or a finish without a script when the adapter lacks the state.
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/logical/ClxRun.h"
#include "fabrictests/setup/SetupAdapter.h"

#include <cstdint>
#include <optional>

class Router;
class Tests;
class VSEParamClass;

struct ClxLaneAdapter
{
    Router& router;
    std::uint8_t adapter;
    SetupAdapter::CLxStates supported;
};

// The texts a test gives the start: when the exerciser does not start (thrown), and when the
// router has no active downstream adapter (a fail line; "%s" takes the route).
struct ClxStartTexts
{
    const char* notStarted;
    const char* noAdapters;
};

// Starts the exerciser, finds the lane adapter and waits at the first pause tag; nothing (the
// fail line logged) when the router has no active downstream adapter.
std::optional<ClxLaneAdapter> StartClxRun(Tests& fixture, ExerciserFiles& files, const ClxStartTexts& texts);

// PM secondary set, the state enabled (CL0s with HiFi uni-directional mode), the run resumed
// and finished with its script, then the state disabled again (PM secondary stays set).
void RunWithClxEnabled(Tests& fixture, const ClxLaneAdapter& lane, ClxState state, ExerciserFiles& files,
                       VSEParamClass& params, bool flushAfterResume);
// The paused run ended, its trace saved, without its script.
void FinishClxRunUnscripted(Tests& fixture, ExerciserFiles& files);
