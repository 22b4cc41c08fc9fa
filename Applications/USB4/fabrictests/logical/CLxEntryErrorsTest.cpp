// TD 4.037: the router under test's lane adapter when the exerciser, its link partner, disturbs
// entry into CL2, CL1 and CL0s. On DFP set-ups the adapter's own CLx support decides each run
// (and is compared with the VIF); on the UFP set-up the VIF alone does.
#include "fabrictests/logical/ClxDfpIteration.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/FormattedString.h"

#include <exception>

// One table, kClxIterations, drives the CL2, CL1 and CL0s iterations in that order. Each row holds
// the texts, the exerciser and script parameters, and the member pointers that select the
// adapter's support flag and the matching VIF field. DFPClxEntryError starts the exerciser first,
// because the adapter's support is known only from that run, and then either finishes it or
// enables the state and validates. UFPClxEntryError decides from the VIF before it touches the
// exerciser. The run names built from these two formats are stored in the shared files objects
// before each run.
const char* DFPname = "TD 4.037 %s DFP";
const char* UFPname = "TD 4.037 %s UFP";

namespace td_4_037 {

ExerciserFiles gClxEntryDfpFiles{"TD.4.037.vse", "TD 4.037 DFP", "TD.4.37\\TD.4.37 host.usb4g", "TD.4.37.rec", 0};
ExerciserFiles gClxEntryUfpFiles{"TD.4.037.vse", "TD 4.037 UFP", "TD.4.37\\TD.4.37 dev.usb4g", "TD.4.37.rec", 0};

const ExerciserTestInfo kClxEntryTest =
    LogicalLayerExerciserTest("TD 4.037 Gen 2/3 CLx Entry Errors Test", "TD 4.037", TestSpeed::Gen3Max);

struct ClxIteration
{
    const char* banner;
    const char* name;
    // Tells the exerciser which state's entry to disturb; clParam below tells the validation
    // script.
    LLSMParam llsm;
    int clParam;
    ClxState state;
    // Selects one flag of the support read from the lane adapter, so one function can serve all
    // three states.
    bool SetupAdapter::CLxStates::*flag;
    std::uint32_t Tests::*vif;
    // The start failure's text and the no-adapter line (iteration 3's names no route).
    ClxStartTexts texts;
};

// The test's loop treats the element at index 2 as the last one, so adding or removing a row means
// changing that check too.
const ClxIteration kClxIterations[] = {
    {"CL2 iteration:\n", "CL2", LLSM_CL2, 2, ClxState::CL2, &SetupAdapter::CLxStates::cl2, &Tests::m_cl2Support,
     {"Exerciser did not start", "No downstream adapters found on %s."}},
    {"CL1 iteration:\n", "CL1", LLSM_CL1, 1, ClxState::CL1, &SetupAdapter::CLxStates::cl1, &Tests::m_cl1Support,
     {"Exerciser failed to start", "No downstream adapters found on %s."}},
    {"CL0s iteration:\n", "CL0s", LLSM_CL0S, 0, ClxState::CL0s, &SetupAdapter::CLxStates::cl0s,
     &Tests::m_cl0sSupport, {"Exerciser failed to start", "No downstream adapters found\n."}},
};

ZelLogger& ClxLog() { return *CAppState::Log(); }

void Banner(const ClxIteration& iteration)
{
    ClxLog().Info("\n===============\n");
    ClxLog().Info("%s", iteration.banner);
    ClxLog().Info("===============\n");
}

// Failures end only this iteration: exceptions are logged here, and the caller goes on to the next
// state.
void DFPClxEntryError(Tests& fixture, const ClxIteration& iteration)
{
    gClxEntryDfpFiles.m_runName = CFormattedString(DFPname, iteration.name).Text();
    try {
        const std::optional<ClxLaneAdapter> lane = StartClxRun(fixture, gClxEntryDfpFiles, iteration.texts);
        if (!lane)
            return;
        const bool supported = lane->supported.*iteration.flag;
        ClxLog().Info("PUT %s support = %d", iteration.name, supported ? 1 : 0);
        const std::uint32_t vif = fixture.*iteration.vif;
        // The VIF value is reduced to zero or nonzero before the comparison. If the adapter
        // supports CL1 and the VIF holds 0, a failure is logged and the iteration still runs; in
        // the opposite case the failure is logged and the iteration is skipped.
        if (supported != (vif != 0))
            ClxLog().Fail("VIF incorrectly reports %s support = %d\n", iteration.name, static_cast<int>(vif));
        if (!supported) {
            ClxLog().Info("\nNot testing %s because PUT does not support.\n", iteration.name);
            // The exerciser is already started at this point, so a skipped iteration must still
            // finish its run.
            FinishClxRunUnscripted(fixture, gClxEntryDfpFiles);
            return;
        }
        VSEParamClass params;
        params.Add("CLParam", iteration.clParam);
        // The last argument is true for CL2 and CL1 and false for CL0s.
        RunWithClxEnabled(fixture, *lane, iteration.state, gClxEntryDfpFiles, params,
                          iteration.state != ClxState::CL0s);
    } catch (const std::exception& error) {
        ClxLog().Fail("Failure:  %s\n", error.what());
    }
}

// The UFP set-up runs an iteration only when the VIF reports the state (and, for CL0s, time sync).
bool UfpRunsIteration(const Tests& fixture, const ClxIteration& iteration)
{
    // CL2 and CL1 need only their own VIF field, so they are settled here; CL0s also depends on
    // TMU support and logs each reason that applies.
    if (iteration.state != ClxState::CL0s) {
        if (fixture.*iteration.vif != 0)
            return true;
        ClxLog().Info("\nNot testing %s because VIF reports that PUT does not support %s State.\n", iteration.name,
                      iteration.name);
        return false;
    }
    if (!fixture.m_tmuSupported)
        ClxLog().Info("\nNot testing CL0s because VIF reports that PUT does not support TMU.\n");
    if (fixture.m_cl0sSupport == 0)
        ClxLog().Info("\nNot testing CL0s because VIF reports that UUT does not support CL0s state.\n");
    return fixture.m_tmuSupported && fixture.m_cl0sSupport != 0;
}

void UFPClxEntryError(ExerciserTest& test, const ClxIteration& iteration)
{
    if (!UfpRunsIteration(test.fixture, iteration))
        return;
    gClxEntryUfpFiles.m_runName = CFormattedString(UFPname, iteration.name).Text();
    // Done only once the iteration is known to run. On DFP set-ups the caller does it ahead of the
    // support check.
    test.exerciser.SetIteration(TD_4_37, iteration.llsm);
    VSEParamClass params;
    params.Add("CLParam", iteration.clParam);
    test.fixture.runExerciserAndValidationScriptUFPNoCM(gClxEntryUfpFiles, &params, RunOnLanes::EachLane);
}

} // namespace td_4_037

extern "C" bool TD_4_37_CLxEntryErrorsTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                           std::uint64_t)
{
    using namespace td_4_037;
    return RunExerciserTest(kClxEntryTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        Tests& fixture = test.fixture;
        if (!(fixture.m_cl0sKnown && fixture.m_cl1Known && fixture.m_cl2Known))
            ClxLog().Fail("VIF does not contain all of the necessary CLx Support fields.");
        const SETUP_TYPE type = test.setupType();
        const bool dfp = type == EX_HOST_DFP1 || type == EX_HUB_DFP1;
        // Checked before the loop, so an unsuitable set-up is refused before any banner or run.
        if (!dfp && type != EX_DEV_UFP1)
            test.refuseSetup();
        for (const ClxIteration& iteration : kClxIterations) {
            Banner(iteration);
            if (dfp) {
                test.exerciser.SetIteration(TD_4_37, iteration.llsm);
                DFPClxEntryError(fixture, iteration);
                // Called after every DFP iteration, including one that was skipped or failed.
                test.endRun("TD 4.037");
            } else {
                UFPClxEntryError(test, iteration);
            }
            // Compares addresses, which works because the loop variable is a reference into the
            // table; a copy would never match. The abort check therefore runs after CL2 and CL1
            // but not after CL0s.
            if (&iteration != &kClxIterations[2])
                test.checkAbort("Aborting test.");
        }
    });
}
