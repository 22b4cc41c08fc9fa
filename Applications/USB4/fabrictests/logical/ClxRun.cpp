/*
 * Maps each low-power state to the members that describe and control it, and starts a run up to
 * the point where a test can enable the state. The start goes through the state's table entry to
 * read the adapter's support flag and compare it with the VIF. Its result tells the caller whether
 * to configure the state or to end the iteration.
 */
#include "fabrictests/logical/ClxRun.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <vector>

namespace {

// Indexed by the enum's value, so the entries must keep the order CL0s, CL1, CL2. A new state
// needs its entry at the matching position.
constexpr ClxStateInfo kClxStates[] = {
    {"CL0s", &SetupAdapter::CLxStates::cl0s, &Tests::m_cl0sSupport, &Router::setCL0sSleepState},
    {"CL1", &SetupAdapter::CLxStates::cl1, &Tests::m_cl1Support, &Router::setCL1SleepState},
    {"CL2", &SetupAdapter::CLxStates::cl2, &Tests::m_cl2Support, &Router::setCL2SleepState},
};

} // namespace

const ClxStateInfo& InfoOf(ClxState state)
{
    return kClxStates[static_cast<int>(state)];
}

bool ClxMember::skipsRetimers(const Tests& fixture) const
{
    // Both conditions are needed: a member for links without re-timers skips a product that has
    // two, but runs on one that has none.
    if (!noRetimers || fixture.m_numRetimers == 0)
        return false;
    Log().Info("Test only applies to PUTs that do not have on-board re-timers. Skipping...");
    return true;
}

std::optional<ClxDfpRun> StartClxDfpRun(Tests& fixture, ExerciserFiles& files, ClxState state,
                                        const ClxRunTexts& texts, bool& supported)
{
    const ClxStateInfo& info = InfoOf(state);
    SetupAdapter::TargetLinkMode mode{fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER),
                                      SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    if (!fixture.runExerciserDFPStart(mode, files, ExerciserEnumParams{}))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", texts.startFailure);
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    const std::vector<std::uint8_t> downstream = rut.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    RouteString route = rut.m_topologyId;
    const CSafeString routeText = route.ToHALFormatString();
    Router& partner = fixture.m_setup.getRUTPartnerRouter();
    // Checked before the pause tag is awaited, because without an adapter there is nothing to ask
    // for support.
    if (downstream.empty()) {
        if (texts.noAdapterRoute)
            Log().Fail("No downstream adapters found on %s.", routeText.get());
        else
            Log().Fail("No downstream adapters found\n.");
        return std::nullopt;
    }
    const std::uint8_t adapter = downstream.front();
    fixture.runExerciserPauseTagDFP(kClxPauseTag, kClxPauseTimeoutMs);
    SetupAdapter::CLxStates states{false, false, false};
    rut.getSupportedCLxStates(adapter, &states);
    supported = states.*info.adapterFlag;
    Log().Info("PUT %s support = %d", info.name, supported ? 1 : 0);
    const std::uint32_t vif = fixture.*info.vifSupport;
    // The VIF value counts as yes when it is not zero. With the adapter's flag true and the VIF at
    // 0, the mismatch is logged as a failure and the run still goes on, because the adapter's flag
    // alone decides below.
    if (supported != (vif != 0))
        Log().Fail("VIF incorrectly reports %s support = %d\n", info.name, int(vif));
    if (!supported) {
        Log().Info("\nNot testing %s because PUT does not support.\n", info.name);
        return std::nullopt;
    }
    // Reached with the program still paused at the tag, so the caller has to resume and finish the
    // run.
    return ClxDfpRun{rut, adapter, partner};
}
