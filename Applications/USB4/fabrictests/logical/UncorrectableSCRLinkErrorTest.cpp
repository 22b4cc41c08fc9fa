// TD 4.041: a lane adapter reports uncorrectable SCR errors as Ordered Set Errors. While the
// exerciser injects them on one lane, the router under test sets the OSE bit of its Logical Layer
// Errors, and sends ERR_LINK only while the OSE enable bit is set.
#include "fabrictests/logical/LaneErrorReporting.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/Tests.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"
#include "groundwork/ZelException.h"

namespace td_4_041 {

// The OSE bit is 0 after the injection with reporting enabled.
constexpr auto REQ_SCR_RECORDED = static_cast<EUSB4_Assertions>(491);
// No ERR_LINK with the OSE enable bit set.
constexpr auto REQ_SCR_ERR_LINK_SENT = static_cast<EUSB4_Assertions>(492);
// An ERR_LINK with the OSE enable bit at 0, or the OSE bit 0 after the injection with reporting disabled.
constexpr auto REQ_SCR_DISABLED = static_cast<EUSB4_Assertions>(493);

constexpr unsigned char kScrLanes[] = {0, 1};

ExerciserFiles gScrDfpFiles{"TD.4.041_DFP.vse", "TD 4.041", "TD.4.41\\TD.4.41 host.usb4g", "TD.4.41.rec", 0};
ExerciserFiles gScrUfpFiles{"TD.4.041_UFP.vse", "TD 4.041", "TD.4.41\\TD.4.41 dev.usb4g", "TD.4.41.rec", 0};

// The exerciser's generation file is written with RS-FEC off, as for TD 4.040.
const ExerciserTestInfo kUncorrectableScrTest = LogicalLayerExerciserTest(
    "TD 4.041 Gen 2/3 Uncorrectable SCR Link Error Test", "TD 4.041", TestSpeed::Gen3Max, false);

void DFPUncorrectableSCRError(Tests& fixture, unsigned lane)
{
    LaneErrorBanner(CFormattedString("Part 1  Lane %u\n", lane).Text());
    fixture.runExerciserPauseTagDFP(kFirstInjectionTag, kLaneErrorPauseTimeoutMs);
    const LaneErrorRegister reg = FindLaneErrorRegister(fixture);
    FlushOutput(true);
    ConfigLog().Info("\nSetting OSE bit in Logical Layer Errors Enable field to 0\n");
    // Only the OSE enable bit: the other cases keep theirs.
    linkfields::WritePortField(reg.route, reg.adapter, reg.offset, linkfields::kErrorEnableOse, 0);
    ConfigLog().Info("Reading Lane %u Logical Layer Errors to clear error reporting\n", 0u);
    ConfigLog().Info("LANE_ADP_CS_2 lane %u = 0x%08X", 0u, reg.read());
    FlushOutput(true);
    HALClearAndAckRxRing();
    fixture.runExerciserResumeDFP();
    CheckNoErrLink("Verified that no %s notification packets were received.  ", REQ_SCR_DISABLED);
    FlushOutput(true);
    const std::uint32_t value =
        CheckErrorRecorded(reg, linkfields::kErrorOse.mask, kOseName, "LANE_ADP_CS_2 lane %u = 0x%08x",
                           "Field %s on lane %u is 0.  Expected 1.", REQ_SCR_DISABLED);
    FlushErrLink(reg);
    AwaitSecondInjection(fixture);

    LaneErrorBanner(CFormattedString("Part 2  Lane %u\n", lane).Text());
    CheckOseReportedWhenEnabled(fixture, reg, value,
                                "\nSetting OSE bit in Logical Layer Errors Enable field to 1 on lane %u\n",
                                REQ_SCR_ERR_LINK_SENT, REQ_SCR_RECORDED);
}

} // namespace td_4_041

extern "C" bool TD_4_41_UncorrectableSCRLinkErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                      std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_041;
    return RunExerciserTest(kUncorrectableScrTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        ExerciserFiles& files = ufp ? gScrUfpFiles : gScrDfpFiles;
        const int generation = LaneErrorGeneration(test);
        for (const unsigned char lane : kScrLanes) {
            files.m_runName =
                CFormattedString("TD 4.041 %s Gen%d Lane %d", ufp ? "UFP" : "DFP", generation, static_cast<int>(lane))
                    .Text();
            AnnounceLaneErrorIteration(
                test, CFormattedString("Iteration:  Lane %d Gen %d\n", static_cast<int>(lane), generation).Text());
            test.exerciser.SetIterationLaneOnly(TD_4_41, lane);
            const SETUP_TYPE type = test.setupType();
            // This test's own wording of the refusal.
            if (type != EX_HOST_DFP1 && type != EX_HUB_DFP1 && type != EX_DEV_UFP1)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type (%d)",
                                             static_cast<int>(type));
            test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), MakeEnumParams({0, 0, 1, 0, 0, 0, 0, 0, 0}),
                      lane == 0 ? RunOnLanes::Lane0 : RunOnLanes::Lane1, nullptr, AbortExerciser::Yes,
                      [&test, lane] { DFPUncorrectableSCRError(test.fixture, lane); }});
            test.endRun("TD 4.041");
            FlushOutput(false);
        }
    });
}
