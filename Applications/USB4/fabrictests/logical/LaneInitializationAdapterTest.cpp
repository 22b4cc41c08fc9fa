// TD 4.009: once its link has trained (Gen 2, then Gen 3 where the test may
// run there, two lanes, RS-FEC on) the product's lane adapter reports itself
// plugged, and the lane initialisation the analyzer records passes the
// script.
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormattedString.h"

#include <vector>

namespace td_4_009 {

// A lane adapter sets Plugged when it goes from Training to CL0.
constexpr auto REQ_PLUGGED_SET = static_cast<EUSB4_Assertions>(226);
constexpr const char* kRecording = "LLNoWake.rec";
constexpr std::uint16_t ADP_CS_4 = 4;
constexpr std::uint32_t ADP_CS_4_PLUGGED = 1u << 30;
constexpr std::uint8_t kNoPort = 0xFF;

const char* SpeedText(SetupAdapter::TargetLinkSpeed speed) { return speed == SetupAdapter::TARGET_SPEED_GEN3 ? "3" : "2"; }

void CheckPlugged(const CSafeString& route, std::uint8_t port)
{
    Log().Info("\nChecking %s field on %s Adapter %u", "Plugged", route.get(), unsigned(port));
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), port, "PORT", ADP_CS_4, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    if ((value & ADP_CS_4_PLUGGED) != 0) {
        Log().Info(CUSB4Helper::FORMAT_PASS, "%s field is %ub Verified.", "Plugged", 1u);
        return;
    }
    Log().Write(TEST_STATUS_ERROR, "Adapter %u, Register %s, field %s is not set to 1b (Got %ub).", unsigned(port),
                "ADP_CS_4", "Plugged", 0u);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PLUGGED_SET);
}

void RunSpeed(LogicalLayer& fixture, SETUP_TYPE type, SetupAdapter::TargetLinkSpeed speed)
{
    Log().Info("\n=============");
    Log().Info("Gen %s iteration:", SpeedText(speed));
    Log().Info("=============");
    Log().Info("");
    fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + kRecording);
    Log().Info("Setting link mode to Gen %s, 2 lanes, RS-FEC on\n", SpeedText(speed));
    FlushOutput(true);
    SetupAdapter::TargetLinkMode mode{speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    bool supported = false;
    fixture.setTargetLinkMode(fixture.m_dfpRole, fixture.m_ufpRole, mode, SetupAdapter::RSFEC_ON, supported,
                              VALIDATE_LINK_MODE, static_cast<ActiveAdapters>(0), USB4_VERSION_SAME_AS_ROUTER, nullptr);
    const CSafeString route = fixture.m_setup.getRUTTopologyID().ToHALFormatString();
    const std::uint8_t port = getConnectedRutPortFromSetupType(type, route.get(), USAGE_ANALYZER);
    if (port == kNoPort)
        Log().Write(TEST_STATUS_FAIL, "Unable to find connected adapter number (%02X)", unsigned(kNoPort));
    else
        CheckPlugged(route, port);
    const CFormattedString traceName("%s_G%s_%s", "TD 4.009", SpeedText(speed), isUFPSetupType(type) ? "UFP" : "DFP");
    fixture.stopAnalyzerAndRunScript(mode, SetupAdapter::RSFEC_ON, "TD.4.009.vse", traceName.Text(), RunOnLanes::BothLanes,
                                     nullptr);
}

} // namespace td_4_009

extern "C" bool TD_4_9_LaneInitializationAdapterTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                     std::uint64_t setupType)
{
    using namespace td_4_009;
    LogicalTestInfo info{"TD 4.009 Lane Initialization Adapter State Test", "TD 4.009"};
    info.initAnalyzerFirst = true;
    info.exceptionFails = true;
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        fixture.applyRecordingOptions(Tests::ANALYZER_FILES_PATH + kRecording);
        const SetupAdapter::TargetLinkSpeed speed = fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER);
        fixture.initSetup({speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                          static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        std::vector<SetupAdapter::TargetLinkSpeed> speeds{SetupAdapter::TARGET_SPEED_GEN2};
        if (speed == SetupAdapter::TARGET_SPEED_GEN3)
            speeds.push_back(SetupAdapter::TARGET_SPEED_GEN3);
        for (const SetupAdapter::TargetLinkSpeed s : speeds)
            RunSpeed(fixture, test.type, s);
    });
}
