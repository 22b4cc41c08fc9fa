// TD 4.005: lane initialisation in every link mode the product and the
// instruments allow, with RS-FEC off and on: after each training the port
// under test's sideband registers, lane bonding and lane states are checked
// and, with the analyzer between the units, phases 1 to 5 in the trace.
#include "fabrictests/logical/LaneInitialization.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormattedString.h"

#include <exception>
#include <vector>

namespace td_4_005 {

constexpr const char* kShortName = "TD 4.005";

using LinkModes = std::vector<SetupAdapter::TargetLinkMode>;

LinkModes SymmetricModes(SetupAdapter::TargetLinkSpeed max)
{
    LinkModes modes{{SetupAdapter::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (max > 11) {
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X1, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
    }
    if (max > 13)
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
    return modes;
}

LinkModes AsymmetricModes(LogicalLayer& fixture, SetupAdapter::TargetLinkSpeed max, AnalyzerUsageType usage)
{
    if (max <= 13)
        return {};
    if (usage == USAGE_ANALYZER && !fixture.m_testAnalyzer.getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY)) {
        if (fixture.m_asymTxSupported || fixture.m_asymRxSupported)
            Log().Write(TEST_STATUS_ABORT,
                        "Asymmetric links are not supported in current setup, but UUT requires testing of asymmetric links.");
        return {};
    }
    LinkModes modes;
    if (fixture.m_asymTxSupported)
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_3TX});
    if (fixture.m_asymRxSupported)
        modes.push_back({SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_3RX});
    return modes;
}

// One iteration; the script's result when it ran.
std::optional<TEST_STATUS> RunIteration(LogicalLayer& fixture, SetupAdapter::TargetLinkMode mode,
                                        SetupAdapter::RSFECMode rsfec, AnalyzerUsageType usage, bool analyzerReady)
{
    Router& dfpSide = fixture.m_setup.getRouter(fixture.m_dfpRole);
    Router& ufpSide = fixture.m_setup.getRouter(fixture.m_ufpRole);
    dfpSide.resetDownstreamAdapters();
    fixture.m_setup.reEnumerateChildRouter(&dfpSide, &ufpSide);
    const CSafeString recording = Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE;
    if (usage == USAGE_ANALYZER)
        fixture.startAnalyzer(recording);
    const CSafeString name = NameStr(mode.speed, mode.width, rsfec, mode.asymmetry);
    Log().Info("\n======================================\n");
    Log().Info("Test Iteration:  %s\n", name.get());
    Log().Info("======================================\n");
    bool supported = false;
    bool asymmetric = false;
    const TEST_STATUS st = fixture.setTargetLinkMode(fixture.m_dfpRole, fixture.m_ufpRole, mode, rsfec, supported,
                                                     VALIDATE_LINK_MODE, static_cast<ActiveAdapters>(0),
                                                     USB4_VERSION_SAME_AS_ROUTER, &asymmetric);
    HALClearAndAckRxRing();
    const CFormattedString traceName("%s_%s_%s", kShortName, isUFPSetupType(fixture.m_setup.m_setupType) ? "UFP" : "DFP",
                                     name.get());
    if (st > 0x3FFFFFFF) {
        Log().Write(TEST_STATUS_WARNING, "Failed to set target link mode to %s.%s", name.get(),
                    supported ? " PUT indicates support." : "");
        if (supported)
            Log().Write(TEST_STATUS_FAIL, "Skipping SB checks because link mode configuration failed despite PUT indicating support.");
        else
            Log().Info("Skipping SB checks because PUT reports that link mode is not supported.");
    } else if (mode.asymmetry != SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC && !asymmetric) {
        Log().Info("UFP did not enter a default Asymmetric Link, skipping %s iteration...",
                   SetupAdapter::Names().m_targetAsymmetricLinkNames[mode.asymmetry].get());
        if (usage == USAGE_ANALYZER)
            fixture.stopAnalyzerAndInitTrace(traceName.Text());
        return std::nullopt;
    } else {
        TD_4_5_SB_Checks(fixture, mode, usage);
    }
    if (usage != USAGE_ANALYZER)
        return std::nullopt;
    if (!supported) {
        Log().Write(TEST_STATUS_FAIL, "Skipping trace checks because Link Mode Configuration failed.");
        return std::nullopt;
    }
    Log().Info(LogicalLayerHeadingFormat(),
               "\nLane Initialization Phases 1-5 Verification\n");
    const TEST_STATUS result =
        fixture.stopAnalyzerAndRunScript(mode, rsfec, "TD.4.005.vse", traceName.Text(), RunOnLanes::BothLanes, nullptr);
    if (result <= 0x3FFFFFFF && analyzerReady)
        TD_4_5_VSE_checks(fixture, mode);
    return result;
}

} // namespace td_4_005

extern "C" bool TD_4_5_LaneInitializationPhaseTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                   std::uint64_t setupType, std::uint64_t usageWord,
                                                   std::uint64_t asymmetricLinks)
{
    using namespace td_4_005;
    CUSB4Helper* helper = Usb4Helper();
    TEST_STATUS status = helper->StartTest("TD 4.005 Lane Initialization Phase Test");
    LogVerboseOutputNote();
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    ZelLogger& log = Log();
    try {
        LogicalLayer fixture(type, vif, static_cast<std::uint8_t>(componentIndex));
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER,
                                   kShortName};
        const SetupAdapter::TargetLinkSpeed max =
            fixture.getMaxLinkSpeedForTest(TestSpeed::MaxSupportedGen4Analyzer, usage);
        const LinkModes modes = (asymmetricLinks & 0xFF) != 0 ? AsymmetricModes(fixture, max, usage) : SymmetricModes(max);
        if (modes.empty()) {
            log.Info("Skipping %s link testing, as UUT does not support %s links.", "Asymmetric", "Asymmetric");
            // The verdict is taken before the clean-up runs.
            return log.StopTest(status);
        }
        bool analyzerReady = false;
        if (usage == USAGE_ANALYZER) {
            analyzerReady = fixture.initAnalyzer(GetAnalyzerUsageType(type));
            if (analyzerReady)
                fixture.applyRecordingOptions(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
            else
                log.Write(TEST_STATUS_ABORT, "Analyzer required for this test.  Not all test steps can be completed.");
        }
        fixture.initSetup({max, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                          static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        for (const SetupAdapter::RSFECMode rsfec : {SetupAdapter::RSFEC_OFF, SetupAdapter::RSFEC_ON})
            for (const SetupAdapter::TargetLinkMode& mode : modes) {
                // Gen 4 links always run RS-FEC.
                if (mode.speed == SetupAdapter::TARGET_SPEED_GEN4 && rsfec == SetupAdapter::RSFEC_OFF)
                    continue;
                if (const std::optional<TEST_STATUS> result = RunIteration(fixture, mode, rsfec, usage, analyzerReady))
                    status = *result;
            }
    } catch (TEST_STATUS thrown) {
        helper->PrintStdExceptionMessage(thrown | TEST_STATUS_ABORT, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, TEST_STATUS_FAIL, true);
    }
    return log.StopTest(status);
}
