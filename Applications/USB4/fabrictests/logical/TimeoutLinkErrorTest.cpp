// TD 4.042: a lane that misses CL0 in time after symbol alignment is a Timeout Error. Where the
// lane adapter supports reporting them (they are optional), the router under test sets the TE bit
// of its Logical Layer Errors and sends ERR_LINK only while the TE enable bit is set.
#include "fabrictests/logical/LaneErrorReporting.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>

namespace td_4_042 {

// The TE bit is 0 after an injection.
constexpr auto REQ_TE_RECORDED = static_cast<EUSB4_Assertions>(495);
// No ERR_LINK with the TE enable bit set.
constexpr auto REQ_TE_ERR_LINK_SENT = static_cast<EUSB4_Assertions>(496);
// An ERR_LINK with the TE enable bit at 0.
constexpr auto REQ_TE_ERR_LINK_DISABLED = static_cast<EUSB4_Assertions>(497);

// The lane retrains after the time-out: the router is given that long before the notification wait.
constexpr auto kRetrainingTime = std::chrono::milliseconds(600);
constexpr unsigned kTeNotificationWaitMs = 500;
constexpr const char* kTe = "Logical Layer Errors TE";
constexpr const char* kTeEnable = "Logical Layer Errors Enable TE";
constexpr unsigned char kTeLanes[] = {0, 1};

ExerciserFiles gTeDfpFiles{"TD.4.042_DFP.vse", "TD 4.042", "TD.4.42\\TD.4.42 host.usb4g", "TD.4.42.rec", 0};
ExerciserFiles gTeUfpFiles{"TD.4.042_UFP.vse", "TD 4.042", "TD.4.42\\TD.4.42 dev.usb4g", "TD.4.42.rec", 0};

const ExerciserTestInfo kTimeoutTest =
    LogicalLayerExerciserTest("TD 4.042 Gen 2/3 Timeout Link Error Test", "TD 4.042", TestSpeed::Gen3Max);

void LogTeRecorded(unsigned lane, std::uint32_t value)
{
    ConfigLog().Info("LANE_ADP_CS_2 lane %u = 0x%08X", lane, value);
    ConfigLog().Info("Lane %d TE errors reported = %d", static_cast<int>(lane),
                     static_cast<int>(linkfields::kErrorTe.get(value)));
}

// Whether the lane's adapter keeps the TE enable bit; it is left with every case disabled when not.
bool CheckTeSupport(const LaneErrorRegister& reg, unsigned lane)
{
    LaneErrorBanner("Part 0\n");
    linkfields::WritePortField(reg.route, reg.adapter, reg.offset, linkfields::kErrorEnableTe, 1);
    reg.read();
    ConfigLog().Info("Checking PUT lane %u support for %s", lane, kTeEnable);
    linkfields::WritePortField(reg.route, reg.adapter, reg.offset, linkfields::kErrorEnableTe, 1);
    const std::uint32_t value = reg.read();
    ConfigLog().Info("LANE_ADP_CS_2 = 0x%08X", value);
    const std::uint32_t supported = linkfields::kErrorEnableTe.get(value);
    ConfigLog().Info("Lane %u TE support = %d\n", lane, static_cast<int>(supported));
    if (supported == 0) {
        ConfigLog().Info("%s is not supported.  Ending test.\n", kTeEnable);
        reg.writeEnables(reg.read() & ~linkfields::kErrorEnables.mask);
        return false;
    }
    ConfigLog().Info("Lane %u %s is supported.  Continuing test.\n", lane, kTeEnable);
    return true;
}

// True when the lane's adapter supports Timeout Errors and both injections were judged.
bool DFPTimeoutError(Tests& fixture, unsigned lane)
{
    HALClearAndAckRxRing();
    fixture.runExerciserPauseTagDFP(kFirstInjectionTag, kLaneErrorPauseTimeoutMs);
    const LaneErrorRegister port = FindLaneErrorRegister(fixture);
    CUIUpdate::DoUpdate(true);
    // The lanes are not bonded: each lane's own adapter, at the lane 0 adapter's capability offset.
    const LaneErrorRegister reg = port.of(static_cast<std::uint8_t>(port.adapter + lane));
    if (!CheckTeSupport(reg, lane))
        return false;

    LaneErrorBanner("Part 1\n");
    ConfigLog().Info("\nSetting TE bit in Logical Layer Errors Enable field to 0\n");
    linkfields::WritePortField(reg.route, reg.adapter, reg.offset, linkfields::kErrorEnableTe, 0);
    HALClearAndAckRxRing();
    fixture.runExerciserResumeDFP();
    Clock::sleep_for(kRetrainingTime);
    const CSafeString errLink = CUSB4Helper::EventCodeStr(ERR_LINK);
    if (ReceivedErrLink(kTeNotificationWaitMs))
        LogRequirementFailure(REQ_TE_ERR_LINK_DISABLED,
                              "%s notification packet received when notifications were disabled.", errLink.get());
    else
        LogPass("Verified that no %s notification packets were received.  ", errLink.get());
    FlushOutput(true);
    const std::uint32_t value = reg.read();
    LogTeRecorded(lane, value);
    if (linkfields::kErrorTe.get(value) != 0)
        LogPass("Verified that field %s is set to 1 on lane %u", kTe, lane);
    else
        LogRequirementFailure(REQ_TE_RECORDED, "Field %s on lane %u is 0.  Expected 1.", kTe, lane);
    fixture.runExerciserPauseTagDFP(kSecondInjectionTag, kLaneErrorPauseTimeoutMs);
    fixture.ReadExerciserRouterCSToGenerateReadInTrace();

    LaneErrorBanner("Part 2");
    ConfigLog().Info("\nSetting TE bit in Logical Layer Errors Enable field to 1\n");
    reg.writeEnables(value | linkfields::kErrorEnableTe.mask);
    fixture.runExerciserResumeDFP();
    Clock::sleep_for(kRetrainingTime);
    if (ReceivedErrLink(kTeNotificationWaitMs)) {
        LogPass("Verified %s notification packet received.", errLink.get());
    } else {
        ConfigLog().Fail("ERR_LINK notification was not sent.");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_TE_ERR_LINK_SENT);
    }
    const std::uint32_t after = reg.read();
    LogTeRecorded(lane, after);
    if (linkfields::kErrorTe.get(after) != 0)
        LogPass("Verified that field %s is set to 1 on lane %u", kTe, lane);
    else
        LogRequirementFailure(REQ_TE_RECORDED, "Field %s is 0 on lane %u.  Expected 1.", kTe, lane);
    fixture.ReadExerciserRouterCSToGenerateReadInTrace();
    reg.writeEnables(reg.read() & ~linkfields::kErrorEnables.mask);
    return true;
}

} // namespace td_4_042

extern "C" bool TD_4_42_TimeoutLinkErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                             std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_042;
    return RunExerciserTest(kTimeoutTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        ExerciserFiles& files = ufp ? gTeUfpFiles : gTeDfpFiles;
        const int generation = LaneErrorGeneration(test);
        for (const unsigned char lane : kTeLanes) {
            files.m_runName =
                CFormattedString("TD 4.042 %s Gen %d Lane %d", ufp ? "UFP" : "DFP", generation, static_cast<int>(lane))
                    .Text();
            AnnounceLaneErrorIteration(
                test, CFormattedString("Iteration:  Lane %d Gen %d\n", static_cast<int>(lane), generation).Text());
            test.exerciser.SetGen(test.fixture.getConfigSpeed(test.speed), true);
            test.exerciser.SetIterationLaneOnly(TD_4_42, lane);
            // The finish stops the exerciser only when the check ran its injections.
            ExerciserPart part{files, test.mode(SetupAdapter::TARGET_WIDTH_X2),
                               MakeEnumParams({1, 0, 2, 2, 0, 0, 0, 1, 0}),
                               lane == 0 ? RunOnLanes::Lane0 : RunOnLanes::Lane1};
            part.steps = [&test, &part, lane] {
                part.abort = DFPTimeoutError(test.fixture, lane) ? AbortExerciser::Yes : AbortExerciser::No;
            };
            test.run(part);
            if (ufp && test.ufpStatus() == 0) {
                int support = 0;
                test.fixture.m_testAnalyzer.getScriptVariable("LANE_ADP_CS_2_data0_support", support,
                                                              ANALYZER_PRIMARY);
                const bool te = linkfields::kErrorEnableTe.get(static_cast<std::uint32_t>(support)) != 0;
                ConfigLog().Info(te ? "PUT supports %s" : "PUT does not support %s", kTeEnable);
            }
            FlushOutput(false);
        }
    });
}
