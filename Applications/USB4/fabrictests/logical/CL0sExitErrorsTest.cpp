// TD 4.038: the router under test's lane adapter when the exit from CL0s goes wrong, in two
// parts (tCL0sSwitch, then tTS2Timeout). A router that refuses the CL0s entry gets the part
// again, three tries in all; three refusals skip Part 2 with a warning.
#include "fabrictests/logical/Cl0sExitTries.h"
#include "fabrictests/logical/ClxDfpIteration.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/FormattedString.h"

#include <exception>
#include <string>

namespace td_4_038 {

// Both parts go through one retry loop. RunPart wraps a single try in a lambda that suits the
// set-up's direction and hands it to RunCl0sExitTries, which prints the banner, makes the try,
// calls afterTry and decides from the Cl0sExitTry value whether to go round again. A DFP try goes
// by the CLx support read from the lane adapter, a UFP try by the VIF fields. Either kind reads
// the script's variables straight after its run to tell a refusal from a finished try. The bool
// from Part 1 decides whether Part 2 starts.
ExerciserFiles gCl0sExitDfp1{"TD.4.038.vse", "TD 4.038 DFP Part1", "TD.4.38\\TD.4.38 P1 host.usb4g", "TD.4.38.rec",
                             0};
ExerciserFiles gCl0sExitDfp2{"TD.4.038.vse", "TD 4.038 DFP Part2", "TD.4.38\\TD.4.38 P2 host.usb4g", "TD.4.38.rec",
                             0};
ExerciserFiles gCl0sExitUfp1{"TD.4.038.vse", "TD 4.038 UFP Part1", "TD.4.38\\TD.4.38 P1 dev.usb4g", "TD.4.38.rec", 0};
ExerciserFiles gCl0sExitUfp2{"TD.4.038.vse", "TD 4.038 UFP Part2", "TD.4.38\\TD.4.38 P2 dev.usb4g", "TD.4.38.rec", 0};

const ExerciserTestInfo kCl0sExitTest =
    LogicalLayerExerciserTest("TD 4.038 Gen 2/3 CL0s Exit Errors Test", "TD 4.038", TestSpeed::Gen3Max);

constexpr unsigned kCl0sExitTries = 3;

struct ExitPart
{
    // Goes to the script as testPart; the value 1 also makes RunPart end the run after each try.
    int number;
    Cl0sExitPart texts;
    ExerciserFiles& dfp;
    ExerciserFiles& ufp;
};

// 39 and 40 equals signs.
const ExitPart kExitParts[] = {
    {1, {"=======================================", "Part 1 - tCL0sSwitch Timeout:%s"}, gCl0sExitDfp1, gCl0sExitUfp1},
    {2, {"========================================", "Part 2 - tTS2Timeout Timeout:%s"}, gCl0sExitDfp2, gCl0sExitUfp2},
};

ZelLogger& ExitLog() { return *CAppState::Log(); }

// Reads the script's variables of the run just finished.
bool RefusedInRun(Tests& fixture)
{
    // Starts at 0, so a lookup that leaves it alone can't be taken for a refusal.
    int sentClNack = 0;
    CSafeString state;
    fixture.m_testAnalyzer.getScriptVariable("sentCL_NACK", sentClNack, ANALYZER_PRIMARY);
    fixture.m_testAnalyzer.getScriptVariableString("state_4_38", state, ANALYZER_PRIMARY);
    return Cl0sEntryRefused(sentClNack, state.std_string());
}

VSEParamClass PartParameters(const ExitPart& part)
{
    VSEParamClass params;
    params.Add("testPart", part.number);
    return params;
}

bool DFPCL0sExitError(Tests& fixture, const ExitPart& part)
{
    try {
        const std::optional<ClxLaneAdapter> lane =
            StartClxRun(fixture, part.dfp, {"Exerciser failed to start", "No downstream adapters found\n."});
        // No lane, missing support and a caught exception all return false, which RunPart turns
        // into Completed. Such a try is not repeated, and Part 2 still follows Part 1.
        if (!lane)
            return false;
        ExitLog().Info("PUT CL0s support = %d", lane->supported.cl0s ? 1 : 0);
        ExitLog().Info("PUT CL1 support = %d", lane->supported.cl1 ? 1 : 0);
        if (!lane->supported.cl0s || !lane->supported.cl1) {
            ExitLog().Info("\nNot testing CL0s because PUT does not support both CL1 and CL0s state.\n");
            // StartClxRun has already begun the run, so it has to be finished here even though
            // nothing is tested.
            FinishClxRunUnscripted(fixture, part.dfp);
            return false;
        }
        VSEParamClass params = PartParameters(part);
        // TD 4.037 also passes false as the last argument for CL0s, and true for CL1 and CL2.
        RunWithClxEnabled(fixture, *lane, ClxState::CL0s, part.dfp, params, false);
        return RefusedInRun(fixture);
    } catch (const std::exception& error) {
        ExitLog().Fail("Failure:  %s\n", error.what());
        return false;
    }
}

// The VIF gate of a UFP try; false (Part 2 skipped) when the product lacks what CL0s needs.
bool UfpGatePasses(const Tests& fixture)
{
    // The three conditions are tested separately so that the log gives each reason that applies.
    // With time sync missing, CL0s support 1 and CL1 support 0, two messages appear and the result
    // is false.
    if (!fixture.m_tmuSupported)
        ExitLog().Info("\nNot testing CL0s because VIF reports that UUT does not support the Time Synchronization "
                       "Protocol.\n");
    if (fixture.m_cl0sSupport == 0)
        ExitLog().Info("\nNot testing CL0s because VIF reports that UUT does not support CL0s state.\n");
    if (fixture.m_cl1Support == 0)
        ExitLog().Info("\nNot testing CL0s because VIF reports that UUT does not support CL1 state.\n");
    return fixture.m_tmuSupported && fixture.m_cl0sSupport != 0 && fixture.m_cl1Support != 0;
}

// The part's tries on the set-up; true when Part 2 is to be skipped.
bool RunPart(ExerciserTest& test, const ExitPart& part)
{
    const SETUP_TYPE type = test.setupType();
    const auto attempt = [&test, &part, type] {
        if (type == EX_HOST_DFP1 || type == EX_HUB_DFP1)
            return DFPCL0sExitError(test.fixture, part) ? Cl0sExitTry::Refused : Cl0sExitTry::Completed;
        // The set-up type is checked inside the try, so a refused set-up has already had its
        // banner logged.
        if (type != EX_DEV_UFP1)
            test.refuseSetup();
        // Gated ends the tries at once and, in Part 1, skips Part 2 as well.
        if (!UfpGatePasses(test.fixture))
            return Cl0sExitTry::Gated;
        VSEParamClass params = PartParameters(part);
        test.fixture.runExerciserAndValidationScriptUFPNoCM(part.ufp, &params, RunOnLanes::EachLane);
        return RefusedInRun(test.fixture) ? Cl0sExitTry::Refused : Cl0sExitTry::Completed;
    };
    // Part 2's tries go into the one trace the guard saves at the end.
    const auto afterTry = [&test, &part, type] {
        if (part.number == 1)
            test.endRun((type == EX_DEV_UFP1 ? part.ufp : part.dfp).m_runName);
    };
    return RunCl0sExitTries(part.texts, attempt, afterTry, [&test] { test.checkAbort("Test aborted by user"); });
}

} // namespace td_4_038

bool RunCl0sExitTries(const Cl0sExitPart& part, const std::function<Cl0sExitTry()>& attempt,
                      const std::function<void()>& afterTry, const std::function<void()>& checkAbort)
{
    ZelLogger& log = *CAppState::Log();
    for (unsigned tries = 0; tries < td_4_038::kCl0sExitTries; ++tries) {
        // The first try has no suffix; with tries at 1 the title reads "Part 1 - tCL0sSwitch
        // Timeout: (Retry 1)".
        const std::string suffix = tries == 0 ? std::string() : CFormattedString(" (Retry %u)", tries).Text();
        log.Info("\n%s", part.rule);
        // The title is itself the format string, so each part's title needs exactly one %s.
        log.Info(part.title, suffix.c_str());
        log.Info("%s", part.rule);
        const Cl0sExitTry result = attempt();
        // Runs after every try that returns, whatever its result, and so before the early return
        // below. An exception from the try skips it.
        afterTry();
        if (result != Cl0sExitTry::Refused)
            return result == Cl0sExitTry::Gated;
        // tries counts 0, 1, 2, so 2 + 1 == 3 marks the last refusal. The loop then ends and the
        // function returns true.
        if (tries + 1 == td_4_038::kCl0sExitTries)
            log.Warning("PUT sent CL_NACK. %s", "Continuing to next test...");
        else
            log.Info("PUT sent CL_NACK. %s", "Retrying test...");
        FlushOutput(true);
        checkAbort();
    }
    return true;
}

bool Cl0sEntryRefused(int sentClNack, std::string_view state)
{
    // A CL_NACK counts as a refusal only if the script stopped while still waiting for CL0s. A
    // nonzero count with another state returns false, and the try is taken as completed.
    if (state != kWaitingForCl0s)
        return false;
    if (sentClNack != 0)
        return true;
    // Stuck waiting without a CL_NACK is logged as a failure and not retried.
    CAppState::Log()->Fail("Test stopped while waiting for transition to CL0s");
    return false;
}

extern "C" bool TD_4_038_CL0sExitErrorsTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                            std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_038;
    return RunExerciserTest(kCl0sExitTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        Tests& fixture = test.fixture;
        // The failure is logged without a return, so the parts still go ahead.
        if (!(fixture.m_cl0sKnown && fixture.m_cl1Known && fixture.m_cl2Known))
            ExitLog().Fail("VIF does not contain all of the necessary CLx Support fields.");
        // Part 2's own result is dropped because nothing comes after it.
        if (!RunPart(test, kExitParts[0]))
            RunPart(test, kExitParts[1]);
    });
}
