// TD 4.017: the router under test's upstream lane adapter gets values other
// than its defaults; the host side then disconnects the link (its DFP's lanes
// disabled and enabled again, or its DFP reset), and after re-enumeration
// those fields are back at their defaults. Each generation, each disconnect.
#include "fabrictests/logical/DisconnectFields.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <vector>

namespace td_4_017 {

using namespace std::chrono_literals;

// The router with the disconnected port goes to the Uninitialized Unplugged state ...
constexpr auto REQ_UNPLUGGED_STATE = static_cast<EUSB4_Assertions>(528);
// ... after a Router Hot Unplug ...
constexpr auto REQ_HOT_UNPLUG_DISCONNECTS = static_cast<EUSB4_Assertions>(529);
// ... or a reset of the DFP facing it.
constexpr auto REQ_DFP_RESET_DISCONNECTS = static_cast<EUSB4_Assertions>(530);

constexpr const char* kShortName = "TD 4.017";
constexpr std::uint32_t kLaneDisable = 0x4000;

enum DisconnectEvent : std::uint8_t
{
    ROUTER_HOT_UNPLUG = 0,
    DFP_RESET = 1,
};

const char* GenerationText(SetupAdapter::TargetLinkSpeed speed)
{
    return speed == SetupAdapter::TARGET_SPEED_GEN3 ? "3" : "2";
}

std::uint8_t FirstConnectedAdapter(const CSafeString& route)
{
    ConnectionManager cm;
    const std::vector<std::uint8_t>& adapters = cm.getConnectedRouterAdapters(route.get(), false, EXERCISER_NO_DELAY);
    if (adapters.empty())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Did not find any connected adapters on %s.", route.get());
    return adapters.front();
}

void SetLaneDisable(const CSafeString& route, std::uint8_t adapter, bool disable)
{
    const unsigned char capability = findCapabilityPointer(route.get(), adapter, LANE_CAPABILITY);
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), adapter, "PORT", static_cast<unsigned short>(capability + 1),
                                           disable ? kLaneDisable : 0, kLaneDisable, false);
}

// The host side's Router Hot Unplug: lane 1 then lane 0 disabled, two seconds, lane 0 then lane 1 enabled.
void RouterHotUnplug(Router& host, const CSafeString& route, std::uint8_t dfpLane0)
{
    const auto dfpLane1 = static_cast<std::uint8_t>(dfpLane0 + 1);
    Log().Info("Disabling Lane 1...");
    FlushOutput(true);
    SetLaneDisable(route, dfpLane1, true);
    Log().Info("Disabling Lane 0...");
    FlushOutput(true);
    SetLaneDisable(route, dfpLane0, true);
    Clock::sleep_for(1s);
    Log().Info("Waiting 1 second before enabling Lanes...");
    FlushOutput(true);
    Clock::sleep_for(1s);
    Log().Info("Enabling Lane 0...");
    FlushOutput(true);
    SetLaneDisable(route, dfpLane0, false);
    Log().Info("Enabling Lane 1...");
    FlushOutput(true);
    SetLaneDisable(route, dfpLane1, false);
    host.resetAdapter(dfpLane0);
}

const char* getDisconnectIterationString(std::uint8_t event)
{
    switch (event) {
    case ROUTER_HOT_UNPLUG:
        return "Router Hot Unplug";
    case DFP_RESET:
        return "DFP Reset";
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Invalid Disconnect Event passed.",
                                     "getDisconnectIterationString");
    }
}

void RunEvent(LogicalLayer& fixture, SetupAdapter::TargetLinkSpeed generation, DisconnectEvent event)
{
    const char* eventText = getDisconnectIterationString(event);
    Log().Info("");
    Log().Info("=============");
    Log().Info("Gen %s iteration using %s Disconnect Event:", GenerationText(generation), eventText);
    Log().Info("=============");
    Log().Info("");
    FlushOutput(true);
    fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    RouteString rutRoute = rut.m_topologyId;
    const CSafeString rutText = rutRoute.ToHALFormatString();
    const std::uint8_t upstream = rut.getUpstreamAdapter();
    Router& host = fixture.m_setup.getRUTPartnerRouter();
    RouteString hostRoute = host.m_topologyId;
    const CSafeString hostText = hostRoute.ToHALFormatString();
    const std::uint8_t dfpLane0 = FirstConnectedAdapter(hostText);
    Log().Info("");
    const disconnect::AdapterFields fields = disconnect::LocateFields(rutText, upstream);
    disconnect::SetNonDefaultValues(fields, false);
    Log().Info("");
    if (event == DFP_RESET) {
        Log().Info("Resetting connected DFP on Host...");
        FlushOutput(true);
        host.resetAdapter(FirstConnectedAdapter(hostText));
    } else {
        RouterHotUnplug(fixture.m_setup.getRUTPartnerRouter(), hostText, dfpLane0);
    }
    Log().Info("");
    fixture.m_setup.enumerateTopology(static_cast<ActiveAdapters>(0), EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                      USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    Log().Info("");
    const EUSB4_Assertions requirements[] = {REQ_UNPLUGGED_STATE,
                                             event == DFP_RESET ? REQ_DFP_RESET_DISCONNECTS : REQ_HOT_UNPLUG_DISCONNECTS};
    disconnect::VerifyDefaults(fields, disconnect::UfpFields(), requirements, GoodCheckFormat(), true);
    const CFormattedString traceName("%s_Gen_%s_%s", kShortName, GenerationText(generation), eventText);
    // The script is always given Gen 3 x2.
    SetupAdapter::TargetLinkMode scriptMode{SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2,
                                            SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    fixture.stopAnalyzerAndRunScript(scriptMode, SetupAdapter::RSFEC_ON, "TD.4.017.vse", traceName.Text(),
                                     RunOnLanes::BothLanes, nullptr);
}

} // namespace td_4_017

extern "C" bool TD_4_017_UFPSBRXDisconnectTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                               std::uint64_t setupType)
{
    using namespace td_4_017;
    const LogicalTestInfo info{"TD 4.017 UFP SBRX Disconnect Test (UFP Only)", kShortName};
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        fixture.initAnalyzer(USAGE_ANALYZER);
        fixture.applyRecordingOptions(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
        const SetupAdapter::TargetLinkSpeed max = fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER);
        fixture.initSetup({max, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                          static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        std::vector<SetupAdapter::TargetLinkSpeed> generations{SetupAdapter::TARGET_SPEED_GEN2};
        if (max == SetupAdapter::TARGET_SPEED_GEN3)
            generations.push_back(SetupAdapter::TARGET_SPEED_GEN3);
        for (const SetupAdapter::TargetLinkSpeed generation : generations) {
            Log().Info("");
            Clock::sleep_for(10ms);
            SetupAdapter::TargetLinkMode mode{generation, SetupAdapter::TARGET_WIDTH_X2,
                                              SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
            bool supported = false;
            fixture.setTargetLinkMode(fixture.m_dfpRole, fixture.m_ufpRole, mode, SetupAdapter::RSFEC_ON, supported,
                                      VALIDATE_LINK_MODE, static_cast<ActiveAdapters>(0), USB4_VERSION_SAME_AS_ROUTER,
                                      nullptr);
            Clock::sleep_for(500ms);
            for (const DisconnectEvent event : {ROUTER_HOT_UNPLUG, DFP_RESET})
                RunEvent(fixture, generation, event);
        }
    });
}
