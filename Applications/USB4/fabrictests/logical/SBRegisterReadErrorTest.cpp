// TD 4.030: the router under test copes with sideband register reads with errors that the
// exerciser sends, addressed to the router itself and then to each re-timer index; the
// verification scripts judge the runs.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/RetimerIterations.h"

namespace td_4_030 {

ExerciserFiles gDfpAT{"TD.4.030 AT.vse", "TD 4.030 DFP AT", "TD.4.30\\TD.4.30 AT host.usb4g", "TD.4.30.rec", 0};
ExerciserFiles gDfpRT{"TD.4.030 RT.vse", "TD 4.030 DFP RT", "TD.4.30\\TD.4.30 RT host.usb4g", "TD.4.30.rec", 0};
ExerciserFiles gUfpAT{"TD.4.030 AT.vse", "TD 4.030 UFP AT", "TD.4.30\\TD.4.30 AT dev.usb4g", "TD.4.30.rec", 0};
ExerciserFiles gUfpRT{"TD.4.030 RT.vse", "TD 4.030 UFP RT", "TD.4.30\\TD.4.30 RT dev.usb4g", "TD.4.30.rec", 0};
const char* const kDfpPattern = "TD 4.030 DFP RT %d";
const char* const kUfpPattern = "TD 4.030 UFP RT %d";

const ExerciserTestInfo kSBRegisterReadErrorTest =
    LogicalLayerExerciserTest("TD 4.030 SB Register Read Error Test", "TD 4.030", TestSpeed::MaxSupported);

const RetimerIterations kIterations{"TD 4.030", TD_4_30,     gDfpAT, gDfpRT, gUfpAT,
                                    gUfpRT,     kDfpPattern, kUfpPattern, false,  nullptr};

} // namespace td_4_030

extern "C" bool TD_4_30_SBRegisterReadErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_030;
    return RunExerciserTest(kSBRegisterReadErrorTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunRetimerIterations(test, kIterations); });
}
