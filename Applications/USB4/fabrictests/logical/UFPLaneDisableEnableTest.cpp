// TD 4.007: the link partner, a known-good host router, disables and enables
// its lanes towards an upstream facing port of the router under test, lane 1
// alone and then both. The port under test starts no lane initialisation on a
// lane its partner disabled, initialises lane 1 once it is enabled again, and
// both lanes from phase 1 after both were disabled; the scripts judge the trace.
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <vector>

namespace td_4_007 {

using namespace std::chrono_literals;

constexpr const char* kShortName = "TD 4.007";
constexpr const char* kRecording = "LLLeftInit.rec";
constexpr std::uint32_t kPartnerLaneDisable = 1u << 14;
constexpr std::int32_t kResetNoWait = 1;
constexpr std::int32_t kResetPollForCl0 = 0;
constexpr std::uint8_t kNoPartnerLane = 255;
constexpr std::uint8_t kMaxRouteDepth = 7;

// The partner's lane adapters towards the router under test.
struct PartnerLanes
{
    CSafeString route;
    std::uint8_t lane0;
    std::uint8_t lane1;
    std::uint16_t cs1;
};

PartnerLanes FindPartnerLanes(Router& rut, Router& partner)
{
    const RouteString rutRoute = rut.m_topologyId;
    const unsigned depth = rutRoute.RouterDepth();
    const std::uint8_t lane0 = depth >= 1 && depth <= kMaxRouteDepth
                                   ? rutRoute.AdapterNumber(static_cast<unsigned char>(depth - 1))
                                   : kNoPartnerLane;
    RouteString route = partner.m_topologyId;
    return {route.ToHALFormatString(), lane0, static_cast<std::uint8_t>(lane0 + 1),
            static_cast<std::uint16_t>(partner.getAdapterCapabilityOffset(lane0, LANE_CAPABILITY) + 1)};
}

std::uint32_t ReadPartnerLane(const PartnerLanes& lanes, std::uint8_t adapter)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(lanes.route.get(), adapter, "PORT", lanes.cs1, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void WritePartnerLane(const PartnerLanes& lanes, std::uint8_t adapter, std::uint32_t value)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(lanes.route.get(), adapter, "PORT", lanes.cs1, value, kPartnerLaneDisable,
                                           false);
}

std::uint32_t WithLaneDisable(std::uint32_t value, bool disable)
{
    return disable ? value | kPartnerLaneDisable : value & ~kPartnerLaneDisable;
}

void ResetPartner(Router& partner, const PartnerLanes& lanes, std::int32_t wait)
{
    Log().Info("Resetting Link Partner %s Port %u", lanes.route.get(), unsigned(lanes.lane0));
    partner.m_resetWait = wait;
    partner.resetAdapter(lanes.lane0);
    partner.m_resetWait = kResetPollForCl0;
}

// What each part of a link mode hands the scripts.
struct UfpPart
{
    LogicalLayer& fixture;
    Router& rut;
    Router& partner;
    SetupAdapter::TargetLinkMode mode;
    CTestCleanerAnalyzer& guard;

    void startRecording() { fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + kRecording); }
    void judge(const char* script, const char* traceFormat)
    {
        const CSafeString modeName = NameStr(mode.speed, mode.width, SetupAdapter::RSFEC_ON, mode.asymmetry);
        fixture.stopAnalyzerAndRunScript(mode, SetupAdapter::RSFEC_ON, script,
                                         CFormattedString(traceFormat, kShortName, modeName.get()).Text(),
                                         RunOnLanes::BothLanes, nullptr);
        guard.cleanupBetweenTestIterations(kShortName);
    }
};

void testUFPLane1DisableEnable(UfpPart& part)
{
    const PartnerLanes lanes = FindPartnerLanes(part.rut, part.partner);
    std::uint32_t value = ReadPartnerLane(lanes, lanes.lane1);
    Log().Info("\nSetting the Lane Disable bit of the Link Partner Lane 1 Adapter to 1b...");
    FlushOutput(true);
    WritePartnerLane(lanes, lanes.lane1, WithLaneDisable(value, true));
    part.startRecording();
    ResetPartner(part.partner, lanes, kResetNoWait);
    Log().Info("Waiting 1 second...");
    FlushOutput(true);
    Clock::sleep_for(1000ms);
    Log().Info("\nVerifying that PUT did not start Lane Initialization for Lane 1...");
    part.judge("TD.4.007_P1_noinit.vse", "%s UFP Part1 no lane 1 init %s");
    FlushOutput(true);
    part.fixture.m_setup.reEnumerateChildRouter(&part.partner, &part.rut);
    Log().Info("\nSetting the Lane Disable bit of the Link Partner Lane 1 adapter to 0b...");
    FlushOutput(true);
    // The value read before the disable, as the partner had it.
    value = WithLaneDisable(value, false);
    part.startRecording();
    WritePartnerLane(lanes, lanes.lane1, value);
    ResetPartner(part.partner, lanes, kResetPollForCl0);
    Log().Info("\nVerifying that PUT starts Lane Initialization on Lane 1...");
    part.judge("TD.4.007_P1_init.vse", "%s UFP Part1 lane init %s");
    part.fixture.m_setup.reEnumerateChildRouter(&part.partner, &part.rut);
    FlushOutput(true);
}

void testUFPBothLanesDisableEnable(UfpPart& part)
{
    const PartnerLanes lanes = FindPartnerLanes(part.rut, part.partner);
    Log().Info("\nSetting the Lane Disable bit of the Link Partner Lane 1 Adapter to 1b...");
    FlushOutput(true);
    WritePartnerLane(lanes, lanes.lane1, WithLaneDisable(ReadPartnerLane(lanes, lanes.lane1), true));
    Log().Info("Setting the Lane Disable bit of the Link Partner Lane 0 Adapter to 1b...");
    std::uint32_t value = WithLaneDisable(ReadPartnerLane(lanes, lanes.lane0), true);
    part.startRecording();
    Log().Info("Waiting 1 second for link to disconnect...");
    FlushOutput(true);
    Clock::sleep_for(1000ms);
    HALClearAndAckRxRing();
    WritePartnerLane(lanes, lanes.lane0, value);
    ResetPartner(part.partner, lanes, kResetNoWait);
    Log().Info("\nVerifying that PUT drives SBTX to logical low for tDisconnectTx...");
    part.judge("TD.4.007_P2_sbtx.vse", "%s UFP Part2 verify SBTX low %s");
    value = ReadPartnerLane(lanes, lanes.lane0);
    part.startRecording();
    Log().Info("\nSetting the Lane Disable bit of the Link Partner Lane 0 adapter to 0b...");
    FlushOutput(true);
    WritePartnerLane(lanes, lanes.lane0, WithLaneDisable(value, false));
    Log().Info("Setting the Lane Disable bit of the Link Partner Lane 1 adapter to 0b...");
    FlushOutput(true);
    WritePartnerLane(lanes, lanes.lane1, WithLaneDisable(ReadPartnerLane(lanes, lanes.lane1), false));
    ResetPartner(part.partner, lanes, kResetNoWait);
    Log().Info("\nVerifying that PUT starts Lane Initialization from Phase 1...");
    part.judge("TD.4.007_P2_init.vse", "%s UFP Part2 init after lanes enabled %s");
    part.fixture.m_setup.reEnumerateChildRouter(&part.partner, &part.rut);
    FlushOutput(true);
}

void RunUfpLinkMode(UfpPart& part)
{
    const CSafeString modeName =
        NameStr(part.mode.speed, part.mode.width, SetupAdapter::RSFEC_ON, part.mode.asymmetry);
    Log().Info("\n========================================\n");
    Log().Info("Iteration %s\n", modeName.get());
    Log().Info("========================================\n");
    Log().Info("Part 0 - Setup.\n");
    Log().Info("========================================\n");
    Clock::sleep_for(10ms);
    bool supported = false;
    part.fixture.setTargetLinkMode(part.fixture.m_dfpRole, part.fixture.m_ufpRole, part.mode, SetupAdapter::RSFEC_ON,
                                   supported, VALIDATE_LINK_MODE, static_cast<ActiveAdapters>(0),
                                   USB4_VERSION_SAME_AS_ROUTER, nullptr);
    if (!supported) {
        Log().Info("This link mode is not supported.\n");
        return;
    }
    Clock::sleep_for(500ms);
    Log().Info("\n========================================");
    Log().Info("Part 1 - Lane is Disabled, then Enabled:");
    Log().Info("========================================");
    testUFPLane1DisableEnable(part);
    Log().Info("\n===============================================");
    Log().Info("Part 2 - Both Lanes are Disabled, then Enabled:");
    Log().Info("===============================================");
    testUFPBothLanesDisableEnable(part);
    if (CUIUpdate::GetUIUpdate()->AbortFunction())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "User aborted test\n");
}

} // namespace td_4_007

extern "C" bool TD_4_7_UFPLaneDisableEnableTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType)
{
    using namespace td_4_007;
    LogicalTestInfo info{"TD 4.007 UFP Lane Disable-Enable Test", kShortName};
    info.exceptionFails = true;
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        fixture.initAnalyzer(GetAnalyzerUsageType(test.type));
        fixture.applyRecordingOptions(Tests::ANALYZER_FILES_PATH + kRecording);
        const SetupAdapter::TargetLinkSpeed max = fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER);
        std::vector<SetupAdapter::TargetLinkMode> modes{
            {SetupAdapter::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC}};
        if (max == SetupAdapter::TARGET_SPEED_GEN3)
            modes.push_back(
                {SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
        fixture.initSetup(modes.front(), static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
        Router& partner = fixture.m_setup.getRouter(ROLE_HOST_COMPLIANT);
        for (const SetupAdapter::TargetLinkMode& mode : modes) {
            UfpPart part{fixture, rut, partner, mode, test.guard};
            RunUfpLinkMode(part);
        }
    });
}
