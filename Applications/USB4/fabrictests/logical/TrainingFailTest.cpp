// TD 4.033: the lane adapter of the router under test recovers when lane training with the link
// partner fails (lock failure, TS2 failure, failure after CL0); the verification scripts judge
// the three runs.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/TrainingParts.h"

namespace td_4_033 {

using Save = TrainingPart::SaveTrace;
using Abort = TrainingPart::AbortCheck;

constexpr unsigned kAfterCl0PauseMs = 200;

ExerciserFiles gDfp[] = {
    {"TD.4.033_P1.vse", "TD 4.033 DFP Part1", "TD.4.33\\TD.4.33 P1 host.usb4g", "TD.4.33 P1.rec", 0},
    {"TD.4.033_P2.vse", "TD 4.033 DFP Part2", "TD.4.33\\TD.4.33 P2 host.usb4g", "TD.4.33 P2.rec", 0},
    {"TD.4.033_P3.vse", "TD 4.033 DFP Part3", "TD.4.33\\TD.4.33 P3 host.usb4g", "TD.4.33 P3.rec", 0},
};
ExerciserFiles gUfp[] = {
    {"TD.4.033_P1.vse", "TD 4.033 UFP Part1", "TD.4.33\\TD.4.33 P1 dev.usb4g", "TD.4.33 P1.rec", 0},
    {"TD.4.033_P2.vse", "TD 4.033 UFP Part2", "TD.4.33\\TD.4.33 P2 dev.usb4g", "TD.4.33 P2.rec", 0},
    {"TD.4.033_P3.vse", "TD 4.033 UFP Part3", "TD.4.33\\TD.4.33 P3 dev.usb4g", "TD.4.33 P3.rec", 0},
};

const TrainingTest kParts{
    "TD 4.033",
    RunOnLanes::Lane0,
    {
        {"\n======================\n", "Part 1 - Lock Failure:\n", "======================\n",
         {1, 1, 2, 2, 0, 1, 0, 1, 0}, 0, gDfp[0], gUfp[0], Save::UnderRunName, false, Abort::Interface},
        {"\n=====================\n", "Part 2 - TS2 Failure:\n", "=====================\n",
         {1, 1, 2, 2, 0, 1, 0, 1, 0}, 0, gDfp[1], gUfp[1], Save::UnderRunName, false, Abort::Interface},
        {"\n=====================\n", "Part 3 - Failure after CL0:\n", "=====================\n",
         {1, 0, 2, 2, 0, 1, 0, 1, 0}, kAfterCl0PauseMs, gDfp[2], gUfp[2], Save::No, false, Abort::No},
    },
};

const ExerciserTestInfo kTrainingFailTest =
    LogicalLayerExerciserTest("TD 4.033 Gen 2/3 Training Fail Test", "TD 4.033", TestSpeed::Gen3Max);

} // namespace td_4_033

extern "C" bool TD_4_33_TrainingFailTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                         std::uint64_t)
{
    using namespace td_4_033;
    return RunExerciserTest(kTrainingFailTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunTrainingParts(test, kParts); });
}
