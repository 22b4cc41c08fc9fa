#pragma once
// What the chapter's low-power tests (CL0s, CL1, CL2 and the exit initiation)
// share: the three states told apart by a table, and the start of one run on a
// downstream-facing set-up up to the point where the test configures the
// state.
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/logical/LogicalTestFrame.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupRouter.h"

#include <cstdint>
#include <optional>

enum class ClxState { CL0s, CL1, CL2 };

// Every low-power run's program pauses first at this tag.
inline constexpr int kClxPauseTag = 1;
inline constexpr unsigned kClxPauseTimeoutMs = 60000;

struct ClxStateInfo
{
    const char* name;
    bool SetupAdapter::CLxStates::*adapterFlag;
    std::uint32_t Tests::*vifSupport;
    TEST_STATUS (Router::*enable)(std::uint8_t adapter, bool set, bool* supported);
};

const ClxStateInfo& InfoOf(ClxState state);

// What a member of the CL2/CL1 and the CL0s families names: the families' tables add what
// differs between their members.
struct ClxMember
{
    const char* title;
    const char* shortName;
    // The members "No Re-timers on the Link" skip a product with on-board re-timers; the others
    // tell the script there are none between the ports and note where the analyzer's ports go.
    bool noRetimers;
    TestNumber testNumber;
    ExerciserFiles* dfpFiles;
    ExerciserFiles* ufpFiles;
    const char* dfpRunFormat;
    const char* ufpRunFormat;

    // The frame both families run in: the exerciser stopped at the end.
    LogicalTestInfo frame() const
    {
        LogicalTestInfo info{title, shortName};
        info.stopExerciser = true;
        info.analyzerPortsNote = !noRetimers;
        return info;
    }
    // True (logged) when the member skips the product for its on-board re-timers.
    bool skipsRetimers(const Tests& fixture) const;
};

// The texts a run's start logs where the tests differ.
struct ClxRunTexts
{
    const char* startFailure = "Exerciser did not start";
    // "No downstream adapters found on %s." with the route, else "No downstream adapters found\n.".
    bool noAdapterRoute = true;
};

// Where a started run goes on: the router under test with its lane adapter, and its link partner.
struct ClxDfpRun
{
    Router& rut;
    std::uint8_t adapter;
    Router& partner;
};

// Starts the exerciser in the test's link mode (Gen 3 at most, x2, symmetric), finds the router
// under test's first active downstream adapter and its partner, waits for the program's pause at
// tag 1, logs the adapter's support of the state ("PUT %s support = %d") and checks it against
// the VIF. `supported` holds the adapter's flag once read. Nothing when the run ends there (it
// logged why); a start that fails throws the texts' start failure.
std::optional<ClxDfpRun> StartClxDfpRun(Tests& fixture, ExerciserFiles& files, ClxState state,
                                        const ClxRunTexts& texts, bool& supported);
