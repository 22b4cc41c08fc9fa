// TD 6.002: the exerciser, playing the device behind a DFP of the host or hub
// under test, runs its program as an uninitialized router and then, once the
// set-up is enumerated, as an initialized one; its program and the
// verification script on the trace judge the DFP. The test sequences them.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/cm/ConnectionManager.h"

namespace td6_002 {

// Longest wait for the exerciser to reach a pause tag, one minute.
constexpr unsigned kPauseWaitMs = 60000;
constexpr const char* kPhaseRule = "================================================\n";

ExerciserFiles kDownstreamBoundFiles{"TD.6.002.vse", "TD 6.002", "TD.6.002\\TD.6.002 host.usb4g", "TD.6.002.rec", 0};

void Phase(const char* title)
{
    ConfigLog().Info("\n%s", kPhaseRule);
    ConfigLog().Info(title);
    ConfigLog().Info(kPhaseRule);
}

// Keeps the exerciser's program and the host side in step through two pause tags. The program is
// resumed after tag 1, and stops at tag 2 while the set-up is enumerated. Resuming it before that
// would run the second phase against a router that is not initialized yet.
void RunDownstreamBoundPhases(ExerciserFrame& frame)
{
    SetupAdapter::TargetLinkMode mode{frame.speed, SetupAdapter::TARGET_WIDTH_X1,
                                      SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    // True for the hub set-up; otherwise the DFP belongs to the host. The choice changes two of
    // the start parameters below.
    const bool hub = frame.setupType == EX_HUB_DFP1;
    ExerciserEnumParams params;
    params.m_activeAdapters = ActiveAdapters::Tolerated;
    // Neither the device router nor the host router is enumerated at the start, because part 1
    // needs an uninitialized router.
    params.m_enumDeviceRouter = EnumDeviceRouter::NoButReset;
    params.m_laneSetting = 2;
    params.m_postResetWait = 0;
    params.m_enumHostRouter = EnumHostRouter::No;
    params.m_waitForRouterReady = WAIT_FOR_ROUTER_READY;
    params.m_exerciserInit = hub ? ExerciserInit::Done : ExerciserInit::NotDone;
    params.m_linkFlag = true;
    params.m_initSetupWhen = hub ? 1 : 0;

    Phase("Part 1 \u2013 Uninitialized Router\n");
    Tests& fixture = frame.fixture;
    // If the start fails there is no running program to resume or finish, so the test ends here.
    if (!fixture.runExerciserDFPStart(mode, kDownstreamBoundFiles, params))
        return;
    fixture.runExerciserPauseTagDFP(1, kPauseWaitMs);
    fixture.runExerciserResumeDFP();
    fixture.runExerciserPauseTagDFP(2, kPauseWaitMs);
    Phase("Part 2 \u2013 Initialized Router \u2013 Read/Write Request\n");
    // Now the host router is enumerated, unlike at the start, while the device router that the
    // exerciser plays is still left alone.
    fixture.initSetup(mode, ActiveAdapters::Tolerated, EnumDeviceRouter::No, EnumHostRouter::Yes,
                      WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    fixture.runExerciserResumeDFP();
    // Lets the program end, then runs the verification script on the trace; both use the same file
    // set as the start.
    fixture.runExerciserFinishAndValidationScriptDFP(kDownstreamBoundFiles, AbortExerciser::Yes, nullptr,
                                                     RunOnLanes::BothLanes);
}

} // namespace td6_002

extern "C" bool TD_6_002_DFPDownstreamBoundControlPacketTest(CVendorInfoFile* vif, std::uint64_t component,
                                                             std::uint64_t setupType)
{
    return RunExerciserFrame({"TD 6.002 DFP Downstream Bound Control Packet Test", "TD 6.002", {EX_HOST_DFP1, EX_HUB_DFP1}},
                             vif, ComponentArgument(component), SetupTypeArgument(setupType), &td6_002::RunDownstreamBoundPhases);
}
