// TD 6.005: the router under test sends an error notification it raised
// unasked (ERR_LINK for an ordered set error, ERR_HEC for a damaged header)
// again when the connection manager does not acknowledge it within the
// Notification Timeout: the test counts at least two for each of three
// timeouts while it leaves them unacknowledged.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"
#include "fabrictests/configuration_layer/NotificationTimeout.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

namespace td6_005 {

constexpr auto REQ_NOTIFICATION_RETRIED = static_cast<EUSB4_Assertions>(891); // 6.6.1

constexpr unsigned kPauseWaitMs = 60000;
// With the minimum timeout the notifications are counted before pause tag 2, for this long.
constexpr unsigned kMinimumTimeoutWaitMs = 503;
constexpr unsigned kWaitPerTimeout = 3;
constexpr std::uint32_t kOseEnable = 1u << 17;          // LANE_ADP_CS_2 Logical Layer Errors Enable OSE
constexpr std::uint32_t kLaneErrorEnables = 0x7F0000;   // LANE_ADP_CS_2 bits 22:16
constexpr std::uint32_t kHecErrorEnable = 1u << 29;     // ADP_CS_5 HEC Error Enable
constexpr std::uint32_t kNotificationTimeoutMask = 0xFF; // ROUTER_CS_4 bits 7:0
constexpr unsigned short kLaneErrorsDword = 2;           // from the lane adapter capability
constexpr unsigned short kAdpCs5 = 5;
constexpr unsigned short kRouterCs4 = 4;
constexpr const char* kPartRule = "===================================\n";
constexpr const char* kOseEnableName = "Logical Layer Errors Enable OSE";
constexpr const char* kHecEnableName = "HEC Error Enable _HEE_";

// Notifications are counted on their own: the run's name changes with the part and the timeout.
ExerciserFiles kErrLinkFiles{"", "TD 6.005", "TD.6.005\\TD.6.005 P1 host.usb4g", "TD.6.005.rec", 1};
ExerciserFiles kErrHecFiles{"", "TD 6.005", "TD.6.005\\TD.6.005 P2 host.usb4g", "TD.6.005.rec", 1};

// Where the part procedure writes: the router under test and its adapter towards the exerciser.
struct NotificationTarget
{
    CSafeString route;
    std::uint8_t adapter;
    unsigned short laneErrors;
};

NotificationTarget TargetOf(Tests& fixture)
{
    Router& router = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    FlushOutput(true);
    const std::uint8_t adapter = fixture.m_setup.getAdapterNumberForConnectedRouter(router);
    return {router.m_topologyId.ToHALFormatString(), adapter,
            static_cast<unsigned short>(router.getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + kLaneErrorsDword)};
}

std::uint32_t ReadLaneErrors(const NotificationTarget& target)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(target.route.get(), target.adapter, "PORT", target.laneErrors, &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

void WriteTimeout(const NotificationTarget& target, std::uint8_t timeout)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), 0, "DEVICE", kRouterCs4, timeout, kNotificationTimeoutMask,
                                           false);
}

void RestoreNotificationSettings(Tests& fixture)
{
    const NotificationTarget target = TargetOf(fixture);
    const std::uint32_t value = ReadLaneErrors(target);
    ConfigLog().Info("Clearing LANE_ADP_CS_2 %s for Adapter %u.  ", kOseEnableName, unsigned(target.adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), target.adapter, "PORT", target.laneErrors,
                                           value & ~kOseEnable, kOseEnable, false);
    ConfigLog().Info("Clearning %s for Adapter %u.  ", kOseEnableName, unsigned(target.adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), target.adapter, "PORT", target.laneErrors,
                                           value & ~kOseEnable, kLaneErrorEnables, false);
    ConfigLog().Info("Setting ADP_CS_5 field %s to %d for %s adapter %d", kHecEnableName, 0, target.route,
                     int(target.adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), target.adapter, "PORT", kAdpCs5, 0, kHecErrorEnable, false);
    WriteTimeout(target, kDefaultNotificationTimeout);
    FlushOutput(true);
    HALClearAndAckRxRing();
}

void RunNotificationAcknowledgementPart(Tests& fixture, EUSB4EventCode code, std::uint8_t timeout)
{
    fixture.runExerciserPauseTagDFP(1, kPauseWaitMs);
    HALClearAndAckRxRing();
    const NotificationTarget target = TargetOf(fixture);
    const std::uint32_t value = ReadLaneErrors(target);
    ConfigLog().Info("Enabling LANE_ADP_CS_2 %s for Adapter %u.  ", kOseEnableName, unsigned(target.adapter));
    ConfigLog().Info("Enabling %s for Adapter %u.  ", kOseEnableName, unsigned(target.adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), target.adapter, "PORT", target.laneErrors,
                                           value | kOseEnable, kLaneErrorEnables, false);
    ConfigLog().Info("Setting ADP_CS_5 field %s to %d for %s adapter %d", kHecEnableName, 1, target.route,
                     int(target.adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(target.route.get(), target.adapter, "PORT", kAdpCs5, kHecErrorEnable,
                                           kHecErrorEnable, false);
    ConfigLog().Info("Setting ROUTER_CS_4 field %s to 0x%02x for %s adapter %d", "Notification Timeout",
                     unsigned(timeout), target.route, int(target.adapter));
    WriteTimeout(target, timeout);
    HALClearAndAckRxRing();
    FlushOutput(true);
    fixture.runExerciserResumeDFP();

    unsigned int count = 0;
    unsigned long interval = 0;
    EUSB4EventCode received = NO_ERROR;
    if (timeout == kMinimumNotificationTimeout) {
        received = HALReadErrorPacket(code, kMinimumTimeoutWaitMs, &count, &interval, nullptr, nullptr, nullptr,
                                      ACKNOWLEDGE_EVENT_PROCESS);
        fixture.runExerciserPauseTagDFP(2, kPauseWaitMs);
        ConfigLog().Info("Waited %ums for notification packets.", kMinimumTimeoutWaitMs);
    } else {
        fixture.runExerciserPauseTagDFP(2, kPauseWaitMs);
        const unsigned wait = kWaitPerTimeout * timeout;
        ConfigLog().Info("Waiting %ums for notification packets.", wait);
        received = HALReadErrorPacket(code, wait, &count, &interval, nullptr, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    }
    if (received == code && count > 1)
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS,
                          "Verified that notification packet was retried.  %u %s notification packet%s received.",
                          count, CUSB4Helper::EventCodeStr(code), "s");
    else
        LogRequirementFailure(REQ_NOTIFICATION_RETRIED,
                              "%u %s notification packets received.  Did not detect a retried notification packet.",
                              count, CUSB4Helper::EventCodeStr(code));
    ConfigLog().Info("Flushing notification packets.");
    FlushOutput(true);
    HALClearAndAckRxRing();
    HALClearRxRing(0);
    RestoreNotificationSettings(fixture);
    fixture.runExerciserResumeDFP();
}

void Part(const char* format, std::uint8_t timeout)
{
    ConfigLog().Info("\n%s", kPartRule);
    ConfigLog().Info(format, DescribeNotificationTimeout(timeout));
    ConfigLog().Info(kPartRule);
}

void RunNotificationAcknowledgementTest(ExerciserFrame& frame)
{
    SetupAdapter::TargetLinkMode mode{frame.speed, SetupAdapter::TARGET_WIDTH_X2,
                                      SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    ExerciserEnumParams params;
    params.m_laneSetting = 1;
    params.m_linkFlag = false;
    Tests& fixture = frame.fixture;
    for (const std::uint8_t timeout : kNotificationTimeoutIterations) {
        Part("Part 1 - ERR_LINK %s\n", timeout);
        kErrLinkFiles.m_runName = CFormattedString("TD 6.005 P1 timeout 0x%02X", unsigned(timeout)).Text();
        if (fixture.runExerciserDFPStart(mode, kErrLinkFiles, params)) {
            RunNotificationAcknowledgementPart(fixture, ERR_LINK, timeout);
            fixture.runExerciserFinishAndValidationScriptDFP(kErrLinkFiles, AbortExerciser::Yes, nullptr,
                                                             RunOnLanes::BothLanes);
            Usb4Helper()->CheckForAbortAndThrowException();
            frame.guard.cleanupBetweenTestIterations(kErrLinkFiles.m_runName);
            FlushOutput(true);
            Part("Part 2 - ERR_HEC %s\n", timeout);
            kErrHecFiles.m_runName = CFormattedString("TD 6.005 P2 timeout 0x%02X", unsigned(timeout)).Text();
            if (fixture.runExerciserDFPStart(mode, kErrHecFiles, params)) {
                RunNotificationAcknowledgementPart(fixture, ERR_HEC, timeout);
                fixture.runExerciserFinishAndValidationScriptDFP(kErrHecFiles, AbortExerciser::Yes, nullptr,
                                                                 RunOnLanes::BothLanes);
            }
        }
        Usb4Helper()->CheckForAbortAndThrowException();
        frame.guard.cleanupBetweenTestIterations(frame.guard.m_testName);
    }
}

} // namespace td6_005

extern "C" bool TD_6_005_NotificationAcknowledgementTest(CVendorInfoFile* vif, std::uint64_t component,
                                                         std::uint64_t setupType)
{
    return RunExerciserFrame({"TD 6.005 Notification Acknowledgement Test", "TD 6.005", {EX_HOST_DFP1, EX_HUB_DFP1}},
                             vif, ComponentArgument(component), SetupTypeArgument(setupType),
                             &td6_005::RunNotificationAcknowledgementTest, ExerciserHandlers::HeldStatus);
}
