#pragma once
// The exerciser tests of chapter 9: their generation file, their part headers, one exerciser run
// of tests 9.14 to 9.16 (on a DFP set-up: the exerciser started, paused at tag 1 while the USB3
// path is up with TMU on, resumed and its trace judged; on the UFP set-up a run without the
// connection manager), and the end of a part (instruments stopped under the part's run name, the
// operator's abort request looked at).
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"

#include <functional>

class USB3Tunneling;
struct CTestCleanerAnalyzer;

struct USB3ExerciserPart
{
    // Which set-up types the part runs on: the DFP ones (1, 10) and the UFP one (14), the DFP ones
    // only, or any (the DFP branch, without a look at the type).
    enum class Setups
    {
        DfpAndUfp,
        DfpOnly,
        Any,
    };

    const char* title;
    ExerciserFiles& files;
    Setups setups = Setups::DfpAndUfp;
    // Whether the part ends by stopping the instruments under its run name.
    bool partEnd = true;
    // Test 9.16's link-state step, between the path set-up and the wait.
    std::function<void()> linkStateStep = {};
};

// The generation file for the test folder of the exerciser's side.
void ConfigureUSB3Exerciser(USB3Tunneling& fixture, TestDir dir);
// The rule, the title and the rule; rules of 40 equals signs, or 39 for test 9.9's first part.
void AnnounceUSB3Part(const char* title, bool shortRule = false);
void RunUSB3ExerciserPart(USB3Tunneling& fixture, CTestCleanerAnalyzer& guard, const USB3ExerciserPart& part);
// The instruments stopped under the run name, then "Test aborted by user" when the operator asked.
void EndUSB3Part(CTestCleanerAnalyzer& guard, const CSafeString& runName);
[[noreturn]] void RefuseUSB3Setup(SETUP_TYPE type);
