// TD 4.020: the analyzer captures the link ten times in each link mode the
// set-up reaches, with time synchronisation running in a HiFi mode for 5 ms
// of each capture; the skew script judges each trace (the test checks nothing
// itself).
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/TMUModes.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <vector>

namespace td_4_020 {

using namespace std::chrono_literals;

constexpr unsigned kCapturesPerMode = 10;
constexpr auto kTimeSyncWindow = 5ms;
constexpr const char* kShortName = "TD 4.020";
constexpr const char* kIterationRule = "=============";

std::vector<SetupAdapter::TargetLinkMode> SkewLinkModes(LogicalLayer& fixture)
{
    const SetupAdapter::TargetLinkSpeed max = fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER);
    std::vector<SetupAdapter::TargetLinkMode> modes{
        {SetupAdapter::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (max >= SetupAdapter::TARGET_SPEED_GEN3)
        modes.push_back(
            {SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
    if (max >= SetupAdapter::TARGET_SPEED_GEN4) {
        Log().Info("Gen 4 iterations are not implemented.");
        if (fixture.m_testAnalyzer.getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY) && fixture.m_asymTxSupported)
            modes.push_back(
                {SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_3TX});
    }
    return modes;
}

ESupportedTMUModes TimeSyncModeOf(const SetupAdapter::TargetLinkMode& mode)
{
    return mode.speed == SetupAdapter::TARGET_SPEED_GEN4 ? TMU_MODE_HIFI_ENHANCED_UNI : TMU_MODE_HIFI_BI;
}

// One capture; false when the product has no time synchronisation and the test ends.
bool RunSkewCapture(LogicalLayer& fixture, SETUP_TYPE type, SetupAdapter::TargetLinkMode mode, unsigned n)
{
    const CSafeString name =
        NameStr(mode.speed, mode.width, SetupAdapter::RSFEC_ON, mode.asymmetry);
    Log().Info("");
    Log().Info(kIterationRule);
    Log().Info("%s Iteration %u:", name.get(), n);
    Log().Info(kIterationRule);
    Log().Info("");
    fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + LogicalLayer::LOGICAL_LAYER_SKEW_REC_FILE);
    fixture.initSetup(mode, static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                      WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, static_cast<EUSB4Version>(3), DISABLE_TIME_SYNC);
    if (!fixture.isTMUSupported()) {
        if (type == AN_DEV_UFP1)
            Log().Info("UUT does not support the Time Synchronization Protocol, skipping test...");
        else
            Log().Write(TEST_STATUS_FAIL,
                        "UUT indicates it does not support the Time Synchronization Protocol. Test could not be run.");
        return false;
    }
    Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    Router& partner = fixture.m_setup.getRUTPartnerRouter();
    const bool ufp = isUFPSetupType(type);
    // The upstream router of the link comes first.
    const RouteString upstream = (ufp ? partner : rut).m_topologyId;
    const RouteString downstream = (ufp ? rut : partner).m_topologyId;
    ConnectionManager cm;
    if (cm.getConnectedRouterAdapters(upstream.ToHALFormatString().get(), false, EXERCISER_NO_DELAY).empty())
        throw ZelRunTimeException(
            CFormattedString("Did not find any connected adapters on %s.", upstream.ToHALFormatString().get()).Text(),
            TEST_STATUS_ABORT);
    setTMUMode(type, upstream.ToHALFormatString().get(), downstream.ToHALFormatString().get(), TimeSyncModeOf(mode));
    {
        const CTestCleanerTMUMode timeSyncOff{type, upstream.ToHALFormatString(), downstream.ToHALFormatString()};
        Log().Info("");
        Log().Info("Waiting %u ms...", unsigned(kTimeSyncWindow.count()));
        Clock::sleep_for(kTimeSyncWindow);
    }
    const CFormattedString traceName("%s_%s_Rep_%u", kShortName, name.get(), n);
    fixture.stopAnalyzerAndRunScript(mode, SetupAdapter::RSFEC_ON, "TD.4.020.vse", traceName.Text(),
                                     RunOnLanes::BothLanes, nullptr);
    return true;
}

} // namespace td_4_020

extern "C" bool TD_4_020_TxSkewTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    using namespace td_4_020;
    const LogicalTestInfo info{"TD 4.020 Tx Skew Test", kShortName};
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        test.fixture.initAnalyzer(USAGE_ANALYZER);
        for (const SetupAdapter::TargetLinkMode& mode : SkewLinkModes(test.fixture))
            for (unsigned n = 1; n <= kCapturesPerMode; ++n)
                if (!RunSkewCapture(test.fixture, test.type, mode, n))
                    return test.stop();
    });
}
