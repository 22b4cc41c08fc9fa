/*
 * Carries one exerciser run on a downstream-facing set-up from its start to its end, with a
 * low-power state enabled in between. The start leaves the program paused at its first tag and
 * returns the lane adapter with the states it supports. The caller then goes on with exactly one
 * of the two finishes, since both of them end the paused run. The returned lane holds a reference
 * to the fixture's router, so it must not outlive the fixture's set-up.
 */
#include "fabrictests/logical/ClxDfpIteration.h"

#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupRouter.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

// InfoOf yields a pointer to the router's setter for the state, so one call serves CL0s, CL1 and
// CL2.
void SetClxState(Router& router, std::uint8_t adapter, ClxState state, bool enable)
{
    (router.*InfoOf(state).enable)(adapter, enable, nullptr);
}

} // namespace

std::optional<ClxLaneAdapter> StartClxRun(Tests& fixture, ExerciserFiles& files, const ClxStartTexts& texts)
{
    SetupAdapter::TargetLinkMode mode{fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER),
                                            SetupAdapter::TARGET_WIDTH_X2,
                                            SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    ExerciserEnumParams params{};
    params.m_linkFlag = true;
    if (!fixture.runExerciserDFPStart(mode, files, params))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", texts.notStarted);
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    const std::vector<std::uint8_t> downstream = rut.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    RouteString route = rut.m_topologyId;
    const CSafeString routeText = route.ToHALFormatString();
    fixture.m_setup.getRUTPartnerRouter();
    if (downstream.empty()) {
        CAppState::Log()->Fail(texts.noAdapters, routeText.get());
        return std::nullopt;
    }
    fixture.runExerciserPauseTagDFP(kClxPauseTag, kClxPauseTimeoutMs);
    // The flags start as false and the first active downstream adapter is taken, even when the
    // router reports several.
    ClxLaneAdapter lane{rut, downstream.front(), {false, false, false}};
    rut.getSupportedCLxStates(lane.adapter, &lane.supported);
    return lane;
}

void RunWithClxEnabled(Tests& fixture, const ClxLaneAdapter& lane, ClxState state, ExerciserFiles& files,
                       VSEParamClass& params, bool flushAfterResume)
{
    const bool cl0s = state == ClxState::CL0s;
    lane.router.setPMSecondary(lane.adapter, true);
    // Written for each state: true for CL0s, false for CL1 and CL2, so a mode left on earlier does
    // not carry into their runs.
    lane.router.setHiFiUnidirectionForCL0s(lane.adapter, cl0s);
    SetClxState(lane.router, lane.adapter, state, true);
    // The program is still paused up to here; resuming earlier would let it run before the state
    // is enabled.
    fixture.runExerciserResumeDFP();
    if (flushAfterResume)
        FlushOutput(true);
    fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, &params, RunOnLanes::EachLane);
    HALClearAndAckRxRing();
    if (cl0s)
        lane.router.setHiFiUnidirectionForCL0s(lane.adapter, false);
    SetClxState(lane.router, lane.adapter, state, false);
}

void FinishClxRunUnscripted(Tests& fixture, ExerciserFiles& files)
{
    FlushOutput(true);
    // The flag sits in the caller's files object, so it is cleared again after the finish;
    // otherwise a later run with the same files would also go without its script.
    files.m_skipValidation = 1;
    fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
    files.m_skipValidation = 0;
}
