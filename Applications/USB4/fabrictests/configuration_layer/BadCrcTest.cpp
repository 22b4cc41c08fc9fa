// TD 6.004: a DFP of the host or hub under test drops the control packets with
// a bad CRC that the exerciser, as the device behind it, sends up: a Hot Plug
// Event in the first run, an ERR_LINK notification in the second. Neither may
// reach the host interface.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/hal/HALRings.h"
#include "hostchecks/common/Delays.h"

namespace td6_004 {

constexpr auto REQ_BAD_CRC_DISCARDED = static_cast<EUSB4_Assertions>(887); // 6.4.4.1

constexpr unsigned kPauseWaitMs = 60000;
constexpr unsigned kSettleMs = 1000;
constexpr std::uint32_t kHotPlugPollMs = 100;
constexpr unsigned long kNotificationWaitMs = 500;
constexpr const char* kIterationRule = "===================================\n";

// No verification script: the test judges what reaches the host itself, and the finish only saves the trace.
ExerciserFiles kHotPlugFiles{"", "TD 6.004 with hot plug", "TD.6.004\\TD.6.004 host.usb4g", "TD.6.004.rec", 1};
ExerciserFiles kNotificationFiles{"", "TD 6.004 with notification packet", "TD.6.004\\TD.6.004 host.usb4g",
                                  "TD.6.004.rec", 1};

void Iteration(const char* title)
{
    ConfigLog().Info("\n%s", kIterationRule);
    ConfigLog().Info(title);
    ConfigLog().Info(kIterationRule);
}

void RunBadCrcIterations(ExerciserFrame& frame)
{
    SetupAdapter::TargetLinkMode mode{frame.speed, SetupAdapter::TARGET_WIDTH_X2,
                                      SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    // No enumeration asked for beyond the set-up's own, after the exerciser's port is active.
    ExerciserEnumParams params;
    params.m_linkFlag = true;
    Tests& fixture = frame.fixture;

    Iteration("Hot Plug iteration\n");
    frame.exerciser.SetIteration(TD_6_004, WITH_HOT_PLUG_TRUE, WITH_NOTIFICATION_FALSE);
    if (!fixture.runExerciserDFPStart(mode, kHotPlugFiles, params))
        return;
    HALClearAndAckRxRing();
    fixture.runExerciserPauseTagDFP(1, kPauseWaitMs);
    delayms(kSettleMs);
    HALClearAndAckRxRing();
    fixture.runExerciserResumeDFP();
    if (hotPlugEventReceived(kHotPlugPollMs, true))
        LogRequirementFailure(REQ_BAD_CRC_DISCARDED, "PUT incorrectly sent Hot Plug.");
    else
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified that hot plug packet was not received.");
    fixture.runExerciserFinishAndValidationScriptDFP(kHotPlugFiles, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
    frame.guard.cleanupBetweenTestIterations(kHotPlugFiles.m_runName);
    Usb4Helper()->CheckForAbortAndThrowException();
    FlushOutput(true);

    Iteration("Notification Packet iteration\n");
    frame.exerciser.SetIteration(TD_6_004, WITH_HOT_PLUG_FALSE, WITH_NOTIFICATION_TRUE);
    if (!fixture.runExerciserDFPStart(mode, kNotificationFiles, params))
        return;
    const EUSB4EventCode code =
        HALReadErrorPacket(ERR_LINK, kNotificationWaitMs, nullptr, nullptr, nullptr, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    if (code == ERR_LINK)
        LogRequirementFailure(REQ_BAD_CRC_DISCARDED, "ERR_LINK notification was received.");
    else
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified that notification packet was not received.");
    fixture.runExerciserFinishAndValidationScriptDFP(kNotificationFiles, AbortExerciser::Yes, nullptr,
                                                     RunOnLanes::BothLanes);
}

} // namespace td6_004

extern "C" bool TD_6_004_BadCRCTest(CVendorInfoFile* vif, std::uint64_t component, std::uint64_t setupType)
{
    return RunExerciserFrame({"TD 6.004 Bad CRC Test", "TD 6.004", {EX_HOST_DFP1, EX_HUB_DFP1}}, vif,
                             ComponentArgument(component), SetupTypeArgument(setupType), &td6_004::RunBadCrcIterations);
}
