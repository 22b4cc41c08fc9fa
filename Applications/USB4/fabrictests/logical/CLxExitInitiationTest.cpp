// TD 4.016: with the product's DFP the PM primary and the exerciser's
// upstream adapter the PM secondary, both enabling a low-power state, the
// product leaves the state itself when it has a read request to forward to
// the exerciser's router. For CL2, CL1 and CL0s; the script judges the trace.
#include "fabrictests/logical/ClxRun.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <exception>

namespace td_4_016 {

// Not constant, because the test function rewrites the run name for each state before the start
// uses it.
ExerciserFiles gTd4016Dfp{"TD.4.016.vse", "TD 4.016 DFP", "TD.4.016\\TD.4.016 host.usb4g", "TD.4.016.rec", 0};

constexpr const char* kShortName = "TD 4.016";

// One iteration: what differs between the states.
struct ExitIteration
{
    ClxState state;
    // Handed to SetIteration before the run, so that the exerciser's program is configured for the
    // same state that the routers enable.
    LLSMParam llsm;
    // The script's "testCLxState".
    int scriptState;
    ClxRunTexts texts;
    // The exerciser's upstream adapter and the router under test switch uni-directional time sync off.
    bool timeSyncOff;
    bool flushAfterResume;
};

// Run in table order, deepest state first. CL0s has to stay last, because the abort check between
// iterations is left out for that state.
constexpr ExitIteration kExitIterations[] = {
    {ClxState::CL2, LLSM_CL2, 2, {"Exerciser did not start", true}, true, true},
    {ClxState::CL1, LLSM_CL1, 1, {"Exerciser failed to start", true}, true, true},
    {ClxState::CL0s, LLSM_CL0S, 0, {"Exerciser failed to start", false}, false, false},
};

// Runs one state from start to judged trace. StartClxDfpRun leaves the exerciser paused at tag 1.
// Both ends are configured during that pause, the run is resumed, and the read request then gives
// the product its reason to leave the state. An exception caught here becomes a fail line and ends
// this state only, so the caller's loop goes on.
void RunExitIteration(Tests& fixture, const ExitIteration& iteration)
{
    const ClxStateInfo& info = InfoOf(iteration.state);
    try {
        bool supported = false;
        const std::optional<ClxDfpRun> run =
            StartClxDfpRun(fixture, gTd4016Dfp, iteration.state, iteration.texts, supported);
        // The start has already logged why there is nothing to run, either a missing adapter or an
        // unsupported state, so the iteration ends without a message of its own.
        if (!run)
            return;
        Router& partner = run->partner;
        const std::uint8_t upstream = partner.getUpstreamAdapter();
        RouteString partnerRoute = partner.m_topologyId;
        const CSafeString partnerText = partnerRoute.ToHALFormatString();
        // The two ends get opposite roles: false here makes the product the primary, true below
        // makes the exerciser's adapter the secondary.
        run->rut.setPMSecondary(run->adapter, false);
        if (iteration.timeSyncOff)
            run->rut.setHiFiUnidirectionForCL0s(run->adapter, false);
        partner.setPMSecondary(upstream, true);
        if (iteration.timeSyncOff)
            partner.setHiFiUnidirectionForCL0s(upstream, false);
        (partner.*info.enable)(upstream, true, nullptr);
        (run->rut.*info.enable)(run->adapter, true, nullptr);
        // The program waits at its pause tag until here, so the roles and the enabled state are in
        // place on both sides before the link carries on.
        fixture.runExerciserResumeDFP();
        if (iteration.flushAfterResume)
            FlushOutput(true);
        Log().Info("Sending the exerciser a Read Request to initiate exit from %s state...", info.name);
        FlushOutput(true);
        std::uint32_t value = 0;
        // The request itself is the stimulus: it has to cross the link to reach the exerciser's
        // router. Its value is not used, and a timeout is allowed, because the script judges the
        // exit from the trace.
        HALReadDwordFromUSB4ConfigurationSpace(partnerText.get(), 0, "DEVICE", 0, &value, ALLOW_FAIL_TIMEOUT, nullptr,
                                               nullptr);
        VSEParamClass params;
        // For CL2 the script gets 2, for CL1 1 and for CL0s 0, together with 0 as isDeviceRouter
        // for a host under test and 1 otherwise.
        params.Add("testCLxState", iteration.scriptState);
        params.Add("isDeviceRouter", fixture.m_rutRole == ROLE_HOST_UUT ? 0 : 1);
        fixture.runExerciserFinishAndValidationScriptDFP(gTd4016Dfp, static_cast<AbortExerciser>(1), &params,
                                                         RunOnLanes::EachLane);
        HALClearAndAckRxRing();
        if (iteration.state == ClxState::CL0s)
            run->rut.setHiFiUnidirectionForCL0s(run->adapter, false);
        (run->rut.*info.enable)(run->adapter, false, nullptr);
    } catch (const std::exception& error) {
        Log().Fail("Failure:  %s\n", error.what());
    }
}

} // namespace td_4_016

extern "C" bool TD_4_016_CLxExitInitiationTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                               std::uint64_t setupType)
{
    using namespace td_4_016;
    LogicalTestInfo info{"TD 4.016 CLx Exit Initiation Test", kShortName};
    info.stopExerciser = true;
    info.analyzerPortsNote = false;
    info.exceptionFails = true;
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        ZelLogger& log = Log();
        ConfigureExerciser configure(TEST_DIR_HOST, fixture.m_testAnalyzer);
        // A gap in the VIF is logged as a failure but does not stop the test; the states are still
        // tried.
        if (!(fixture.m_cl0sKnown && fixture.m_cl1Known && fixture.m_cl2Known))
            log.Fail("VIF does not contain all of the necessary CLx Support fields.");
        configure.SetGen(fixture.getConfigSpeed(fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER)),
                         true);
        // The run start works on a downstream-facing port, so a setup type other than these two
        // ends the test before the first iteration.
        if (test.type != EX_HOST_DFP1 && test.type != EX_HUB_DFP1)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)", int(test.type));
        for (const ExitIteration& iteration : kExitIterations) {
            const char* name = InfoOf(iteration.state).name;
            log.Info("\n===============\n");
            log.Info("%s iteration:\n", name);
            log.Info("===============\n");
            const CSafeString runName = CFormattedString("TD 4.016 %s DFP", name).Text();
            // The files and the guard get the same name, for example "TD 4.016 CL2 DFP", and the
            // clean-up below is called with it too. This has to precede RunExitIteration, which
            // hands the files to the start and the finish.
            gTd4016Dfp.m_runName = runName;
            test.guard.m_testName = runName;
            configure.SetIteration(TD_4_016, iteration.llsm);
            RunExitIteration(fixture, iteration);
            test.guard.cleanupBetweenTestIterations(runName.get());
            // An abort request is honoured between states, after the clean-up. After CL0s there is
            // no further iteration to prevent.
            if (iteration.state != ClxState::CL0s && CUIUpdate::GetUIUpdate()->AbortFunction())
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Aborting test.");
        }
        log.Info("Test Finished.");
    });
}
