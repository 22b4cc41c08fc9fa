// TD 4.040: a lane adapter reports ordered sets it does not know as Ordered Set Errors. While the
// exerciser sends them on one lane (in CL0, then in Training), the router under test sets the OSE
// bit of its Logical Layer Errors, and sends ERR_LINK only while the OSE enable bit is set; every
// lane adapter of the router supports OSE reporting alike.
#include "fabrictests/logical/LaneErrorReporting.h"
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>
#include <vector>

namespace td_4_040 {

// The OSE enable bit cannot be set.
constexpr auto REQ_OSE_SUPPORTED = static_cast<EUSB4_Assertions>(482);
// Another lane adapter of the router reports OSE support differently.
constexpr auto REQ_OSE_ALIKE = static_cast<EUSB4_Assertions>(484);
// No ERR_LINK with the OSE enable bit set.
constexpr auto REQ_ERR_LINK_SENT = static_cast<EUSB4_Assertions>(492);
// An ERR_LINK with the OSE enable bit at 0, or the OSE bit not set after an injection.
constexpr auto REQ_OSE_RECORDED = static_cast<EUSB4_Assertions>(493);

constexpr auto kTrainingPause = std::chrono::milliseconds(1);
constexpr const char* kOseEnable = "Logical Layer Errors Enable OSE";

ExerciserFiles gDfpFiles{"TD.4.040_DFP.vse", "TD 4.040", "TD.4.40\\TD.4.40 host.usb4g", "TD.4.40.rec", 0};
ExerciserFiles gUfpFiles{"TD.4.040_UFP.vse", "TD 4.040", "TD.4.40\\TD.4.40 dev.usb4g", "TD.4.40.rec", 0};

// The exerciser's generation file is written with RS-FEC off.
const ExerciserTestInfo kUnknownOrderedSetTest = LogicalLayerExerciserTest(
    "TD 4.040 Gen 2/3 Unknown Ordered Set Link Test", "TD 4.040", TestSpeed::Gen3Max, false);

struct Iteration
{
    unsigned char lane;
    LLSMParam state;
    const char* stateName;
    RunOnLanes lanes;
};

constexpr Iteration kIterations[] = {
    {0, LLSM_CL0, "CL0", RunOnLanes::Lane0},
    {0, LLSM_TRAINING, "Training", RunOnLanes::Lane0},
    {1, LLSM_CL0, "CL0", RunOnLanes::Lane1},
    {1, LLSM_TRAINING, "Training", RunOnLanes::Lane1},
};

bool checkOSESupport(std::uint32_t value)
{
    if (linkfields::kErrorEnableOse.get(value) != 0) {
        LogPass("Verified that PUT supports OSE Logical Layer Error reporting");
        return true;
    }
    LogRequirementFailure(REQ_OSE_SUPPORTED, "%s %s is %u after attempt to enable", "LANE_ADP_CS_2", kOseEnable, 0u);
    return false;
}

// Every error case enabled, as far as the adapter takes it: the value read back.
std::uint32_t EnableAllErrors(const LaneErrorRegister& reg)
{
    reg.writeEnables(reg.read() | linkfields::kErrorEnables.mask);
    return reg.read();
}

// Part 0: OSE reporting supported, and alike on the router's other lane adapters.
void CheckSupport(const LaneErrorRegister& reg, SETUP_TYPE type)
{
    ConfigLog().Info("Setting all Logical Layer Errors for Adapter %u.  ", static_cast<unsigned>(reg.adapter));
    const std::uint32_t value = EnableAllErrors(reg);
    ConfigLog().Info("LANE_ADP_CS_2 lane %u = 0x%08X", 0u, value);
    const bool supported = checkOSESupport(value);
    std::vector<std::uint8_t> adapters;
    getDFPLaneAdapters(type, reg.route.c_str(), adapters, false);
    for (const std::uint8_t adapter : adapters) {
        if (adapter == reg.adapter)
            continue;
        const LaneErrorRegister other = reg.of(adapter);
        const std::uint32_t otherValue = EnableAllErrors(other);
        const unsigned number = adapter;
        if ((linkfields::kErrorEnableOse.get(otherValue) != 0) != supported)
            LogRequirementFailure(REQ_OSE_ALIKE, "Adapter %u %s does not match adapter %u", number, kOseEnable,
                                  static_cast<unsigned>(reg.adapter));
        else
            LogPass("Verified that adapter %u %s matches adapter %u", number, kOseEnable,
                    static_cast<unsigned>(reg.adapter));
        other.writeEnables(otherValue & ~linkfields::kErrorEnables.mask);
    }
}

void DFPOrderedSetError(ExerciserTest& test, const Iteration& iteration)
{
    Tests& fixture = test.fixture;
    const unsigned lane = iteration.lane;
    fixture.runExerciserPauseTagDFP(kFirstInjectionTag, kLaneErrorPauseTimeoutMs);
    const LaneErrorRegister reg = FindLaneErrorRegister(fixture);
    CUIUpdate::DoUpdate(true);

    LaneErrorBanner(CFormattedString("Part 0  Lane %u %s\n", lane, iteration.stateName).Text());
    CheckSupport(reg, test.setupType());

    LaneErrorBanner(CFormattedString("Part 1  Lane %u %s\n", lane, iteration.stateName).Text());
    ConfigLog().Info("Setting OSE bit in Logical Layer Errors Enable field to 0 on lane %u\n", 0u);
    reg.writeEnables(0);
    HALClearAndAckRxRing();
    fixture.runExerciserResumeDFP();
    CheckNoErrLink("Verified that no %s notification packets were received.", REQ_OSE_RECORDED);
    FlushOutput(true);
    const std::uint32_t value =
        CheckErrorRecorded(reg, linkfields::kErrorOse.mask, kOseName, "LANE_ADP_CS_2 lane %u = 0x%08x",
                                                   "Field %s on lane %u is 0.  Expected 1.", REQ_OSE_RECORDED);
    FlushErrLink(reg);
    if (iteration.state == LLSM_TRAINING) {
        ConfigLog().Info("Sleep %u", 1u);
        Clock::sleep_for(kTrainingPause);
    }
    AwaitSecondInjection(fixture);

    LaneErrorBanner(CFormattedString("Part 2  Lane %u %s\n", lane, iteration.stateName).Text());
    CheckOseReportedWhenEnabled(fixture, reg, value,
                                "Setting OSE bit in Logical Layer Errors Enable field to 1 for lane %u\n",
                                REQ_ERR_LINK_SENT, REQ_OSE_RECORDED);
}

} // namespace td_4_040

extern "C" bool TD_4_40_UnknownOrderedSetLinkTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                  std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_040;
    return RunExerciserTest(kUnknownOrderedSetTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        ExerciserFiles& files = ufp ? gUfpFiles : gDfpFiles;
        const int generation = LaneErrorGeneration(test);
        for (const Iteration& iteration : kIterations) {
            Usb4Helper()->CheckForAbortAndThrowException();
            files.m_runName = CFormattedString("TD 4.040 %s Gen%d Lane %d %s", ufp ? "UFP" : "DFP", generation,
                                               static_cast<int>(iteration.lane), iteration.stateName)
                                  .Text();
            AnnounceLaneErrorIteration(test, CFormattedString("Iteration:  LLSM %s  Lane %d Gen %d\n",
                                                              iteration.stateName, static_cast<int>(iteration.lane),
                                                              generation)
                                                 .Text());
            test.exerciser.SetIteration(TD_4_40, iteration.state, iteration.lane);
            test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), MakeEnumParams({0, 0, 1, 0, 0, 0, 0, 0, 0}),
                     iteration.lanes, nullptr, AbortExerciser::Yes, [&] { DFPOrderedSetError(test, iteration); }});
            if (ufp && test.ufpStatus() == 0) {
                int support = 0;
                test.fixture.m_testAnalyzer.getScriptVariable("LANE_ADP_CS_2_data0_support", support,
                                                              ANALYZER_PRIMARY);
                checkOSESupport(static_cast<std::uint32_t>(support));
            }
            test.endRun(files.m_runName);
        }
    });
}
