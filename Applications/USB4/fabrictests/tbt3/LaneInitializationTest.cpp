// TD 13.1.003: for each link mode (Gen 2 x2, and Gen 3 x2 when the product
// reaches Gen 3) with RS-FEC off and then on, the link comes up over the TBT3
// sideband: the analyzer resets the link while it records, its script checks
// the lane initialisation, and the port under test has set Clock Switch Done
// on both lanes. One call runs one cable.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <vector>

namespace {

namespace sa = SetupAdapter;

// The receiver's equalization is complete on a lane: Clock Switch Done set.
constexpr auto REQ_CLOCK_SWITCH_DONE = static_cast<EUSB4_Assertions>(2987);
static_assert(REQ_CLOCK_SWITCH_DONE == USB4AssertionOf("13.2.1.4.4.6"));

constexpr std::uint8_t kClockSwitchRegister = 13;
constexpr std::uint8_t kClockSwitchBytes = 4;

struct Tbt3Cable
{
    const char* name;
    const char* shortName;
    bool active;
    const char* promptSuffix;
};
constexpr Tbt3Cable kTbt3Cables[] = {
    {"Passive Cable", "Passive", false, ""},
    {"Bi-Directional (TBT3) Active Cable that contains re-timers", "TBT3", true, ""},
    {"Uni-Directional (USB4) Active Cable that contains re-timers", "USB4", true,
     " that uses a TBT3 Sideband Channel"},
};
constexpr Tbt3Cable kUnknownTbt3Cable{"", "USB4", true, " that uses a TBT3 Sideband Channel"};
constexpr std::uint32_t kTbt3ActiveCable = 1;

const Tbt3Cable& CableOf(std::uint32_t selector)
{
    return selector < std::size(kTbt3Cables) ? kTbt3Cables[selector] : kUnknownTbt3Cable;
}

struct ClockSwitchLane
{
    std::uint32_t bit;
    const char* passed;
    const char* failed;
};
constexpr ClockSwitchLane kClockSwitchLanes[] = {
    {1u << 6, "Verified that UUT set Clock Switch Done to %ub for Lane 0.",
     "UUT did not set Clock Switch Done to %ub for Lane 0 (Got %ub)."},
    {1u << 14, "Verified that UUT set Clock Switch Done to %ub for Lane 1.",
     "UUT did not set Clock Switch Done to %ub for Lane 1 (Got %ub)."},
};

// Gen 2 x2, then Gen 3 x2 for a product whose VIF names Gen 3 or Gen 4 as its top speed.
std::vector<sa::TargetLinkMode> LaneInitModes(std::int32_t vifMaxSpeed)
{
    std::vector<sa::TargetLinkMode> modes{
        {sa::TARGET_SPEED_GEN2, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (vifMaxSpeed == 1 || vifMaxSpeed == 2)
        modes.push_back({sa::TARGET_SPEED_GEN3, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC});
    return modes;
}

// The link mode on the side that leads the link: the router under test's own port in a DFP set-up,
// the compliance device's otherwise.
void SetLaneInitMode(CTBT3LogicalLayer& fixture, const sa::TargetLinkMode& mode, sa::RSFECMode rsfec)
{
    if (isDFPSetupType(fixture.m_setupType)) {
        Router& rut = fixture.m_setup.getRouter(fixture.m_rutRole);
        rut.m_topologyId = RouteString(fixture.m_rutTopologyId.get());
        const std::vector<std::uint8_t>& adapters = rut.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
        if (adapters.empty())
            throw ZelRunTimeException("Cannot set link mode because there are no active downstream adapters.",
                                      TEST_STATUS_ABORT);
        const std::uint8_t adapter = adapters.front();
        rut.setTargetLinkMode(adapter, mode, rsfec);
        rut.resetDownstreamAdapters();
        fixture.enumerateTBT3Test();
        fixture.checkTBT3LinkMode(fixture.m_rutTopologyId.get(), adapter, mode);
        return;
    }
    const std::string compliance = fixture.m_complianceTopologyId.get();
    const std::uint8_t adapter =
        ConnectionManager::getConnectedRouterPort(compliance, false, 1, EXERCISER_NO_DELAY, nullptr);
    fixture.setTBT3RouterLinkMode(compliance, adapter, mode, rsfec);
    fixture.resetTBT3Adapters(compliance);
    HALClearAndAckRxRing();
    fixture.enumerateTBT3Test();
    fixture.checkTBT3LinkMode(fixture.m_complianceTopologyId.get(), adapter, mode);
}

void CheckClockSwitchDone(CTBT3LogicalLayer& fixture)
{
    CAppState::Log()->Info("\nVerifying that UUT set Clock Switch Done to 1b for both Lanes...");
    FlushOutput(true);
    SBAccess sideband(RouteString(fixture.m_rutTopologyId.get()), fixture.getRUTConnectedPort());
    const std::uint32_t value = sideband.read(kClockSwitchRegister, kClockSwitchBytes, PORT_CAP_TARGET_ROUTER, SB_READ, true);
    for (const ClockSwitchLane& lane : kClockSwitchLanes) {
        if ((value & lane.bit) != 0)
            Tbt3Passed(lane.passed, 1u);
        else
            Tbt3Failed(REQ_CLOCK_SWITCH_DONE, lane.failed, 1u, 0u);
    }
}

// False when the compliance device cannot take part with this cable: the test ends there.
bool NoteComplianceSideband(unsigned int productId, std::uint32_t cable)
{
    ZelLogger& log = *CAppState::Log();
    if (CTBT3LogicalLayer::isDravelRouter(productId) && cable != kTbt3ActiveCable) {
        log.Abort("KG TBT3 Compliance Device with Product ID 0x%04X has USB4 Sideband. This test is only run with a "
                  "TBT3 Compliance Device that uses TBT3 Sideband for Lane Initialization.",
                  productId);
        return false;
    }
    if (CTBT3LogicalLayer::isQuenbyRouter(productId))
        log.Info("KG TBT3 Compliance Device with Product ID 0x%04X uses TBT3 Sideband for Lane Initialization. "
                 "Continuing test...",
                 productId);
    else if (cable == kTbt3ActiveCable)
        log.Info("TBT3 Active Cable will ensure that link uses TBT3 Sideband for Lane Initialization, despite KG "
                 "TBT3 Compliance Device with Product ID 0x%04X implementing USB4 Sideband. Continuing test...",
                 productId);
    return true;
}

} // namespace

extern "C" bool TD_13_1_003_LaneInitializationTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                   std::uint64_t setupType, std::uint64_t cableSelector)
{
    const auto selector = static_cast<std::uint32_t>(cableSelector);
    const Tbt3Cable& cable = CableOf(selector);
    const CFormattedString title("TD 13.1.003 Lane Initialization Test (%s Iteration)", cable.name);
    return RunTbt3Test(sv_wrapper(title).str().c_str(), [&] {
        ZelLogger& log = *CAppState::Log();
        CTBT3LogicalLayer fixture(static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType)), vif,
                                  static_cast<std::uint8_t>(componentIndex), VCONN_THRU);
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, true, false, "TD 13.1.003"};
        fixture.initAnalyzer(USAGE_ANALYZER);
        testInit(0);
        if (cable.active) {
            showMessageWindow(
                CFormattedString("Connect a %s between the UUT and a TBT3 Device%s.", cable.name, cable.promptSuffix),
                "Continue");
            fixture.setVConnThru(VCONN_THRU);
        } else {
            fixture.setVConnThru(NO_VCONN_THRU);
        }
        fixture.loadRecordingOptions();

        const char* side = isUFPSetupType(fixture.m_setupType) ? "UFP" : "DFP";
        for (const sa::TargetLinkMode& listed : LaneInitModes(fixture.m_usb4MaxSpeed)) {
            for (const sa::RSFECMode rsfec : {sa::RSFEC_OFF, sa::RSFEC_ON}) {
                sa::TargetLinkMode mode = listed;
                const CSafeString modeName = NameStr(mode.speed, mode.width, rsfec, sa::TARGET_ASYMMETRIC_SYMMETRIC);
                log.Info("\n======================================\n");
                log.Info("Test Iteration:  %s\n\tConnected with %s\n", modeName.get(), cable.name);
                log.Info("======================================\n");

                fixture.initTBT3Test();
                if (!NoteComplianceSideband(fixture.complianceProductId(), selector))
                    return;
                SetLaneInitMode(fixture, mode, rsfec);

                log.Info("");
                fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
                log.Info("Using Analyzer to reset link...");
                FlushOutput(true);
                fixture.m_testAnalyzer.usbUnplugPlug(ANALYZER_PRIMARY);
                const std::uint64_t cl0Wait = ConnectionManager::TRANSITION_TO_CL0;
                log.Info("Waiting %ums for CL0...", unsigned(cl0Wait));
                FlushOutput(true);
                Clock::sleep_for(std::chrono::milliseconds(cl0Wait));
                HALClearAndAckRxRing();

                VSEParamClass params;
                params.Add("activeCable", cable.active ? 1 : 0);
                const CFormattedString trace("TD 13.1.003_%s_%s_%s_Cable", side, modeName.get(), cable.shortName);
                fixture.stopAnalyzerAndRunScript(mode, rsfec, "TD.13.1.003.vse", CSafeString(sv_wrapper(trace).str().c_str()),
                                                 RunOnLanes::BothLanes, &params);
                fixture.enumerateTBT3Test();
                CheckClockSwitchDone(fixture);
                FlushOutput(true);
            }
        }
    });
}
