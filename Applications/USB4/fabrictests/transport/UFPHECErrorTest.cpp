// TD 5.001: the upstream facing port of the router under test handles transport packets whose
// header error check is damaged: the exerciser, as its upstream link partner, runs once with
// HEC errors enabled and once without, and the verification script judges each run.
#include "fabrictests/transport/TransportLayerTests.h"

#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/FormattedString.h"

namespace td_5_001 {

constexpr const char* kShortName = "TD 5.001";

ExerciserFiles gFiles{"TD.5.001.vse", kShortName, "TD.5.001\\TD.5.001 dev.usb4g", "TD.5.001.rec", 0};

struct HecRun
{
    const char* title;
    int scriptValue;
    const char* runName;
    HEC hec;
};

constexpr HecRun kRuns[] = {
    {"HEC enabled iteration\n", 1, "TD 5.001 UFP HEC enabled", HEC_TRUE},
    {"HEC disabled iteration\n", 0, "TD 5.001 UFP HEC disabled", HEC_FALSE},
};

ExerciserTestInfo UfpHecErrorInfo()
{
    ExerciserTestInfo info{"TD 5.001 UFP HEC Error Test", kShortName, &MakeTestsFixture, {EX_HUB_UFP2, EX_DEV_UFP1}};
    info.verboseNote = false;
    return info;
}

const ExerciserTestInfo kTest = UfpHecErrorInfo();

} // namespace td_5_001

extern "C" bool TD_5_001_UFPHECErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                         std::uint64_t)
{
    using namespace td_5_001;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        if (test.setupType() != EX_HUB_UFP2 && test.setupType() != EX_DEV_UFP1)
            test.refuseSetup();
        for (const HecRun& run : kRuns) {
            VSEParamClass params;
            params.Add("HEC_ERRORS_ENABLE_param", run.scriptValue);
            test.announce("\n=============\n", run.title, "=============\n");
            gFiles.m_runName = CFormattedString(run.runName).Text();
            test.exerciser.SetIteration(TD_5_001, run.hec);
            test.run({gFiles, test.mode(SetupAdapter::TARGET_WIDTH_X2), {}, RunOnLanes::BothLanes, &params});
        }
    });
}
