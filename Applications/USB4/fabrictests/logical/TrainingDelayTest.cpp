// TD 4.032: the lane adapter of the router under test copes with a link partner that is slow at
// each step of lane training at Gen 2 or Gen 3 (TS1, TS2, TS1 to Lock2, TS2 to Lock2); the
// verification scripts judge the four runs.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/TrainingParts.h"

namespace td_4_032 {

using Save = TrainingPart::SaveTrace;
using Abort = TrainingPart::AbortCheck;

constexpr unsigned kTsDelayPauseMs = 1000;
constexpr const char* kDelayRule = "===================================\n";
constexpr const char* kLockRule = "====================\n";

ExerciserFiles gDfp[] = {
    {"TD.4.032_P1.vse", "TD 4.032 DFP Part1", "TD.4.32\\TD.4.32 P1 host.usb4g", "TD.4.32 P1.rec", 0},
    {"TD.4.032_P2.vse", "TD 4.032 DFP Part2", "TD.4.32\\TD.4.32 P2 host.usb4g", "TD.4.32 P2.rec", 0},
    {"TD.4.032_P3.vse", "TD 4.032 DFP Part3", "TD.4.32\\TD.4.32 P3 host.usb4g", "TD.4.32 P3.rec", 0},
    {"TD.4.032_P4.vse", "TD 4.032 DFP Part4", "TD.4.32\\TD.4.32 P4 host.usb4g", "TD.4.32 P4.rec", 0},
};
ExerciserFiles gUfp[] = {
    {"TD.4.032_P1.vse", "TD 4.032 UFP Part1", "TD.4.32\\TD.4.32 P1 dev.usb4g", "TD.4.32 P1.rec", 0},
    {"TD.4.032_P2.vse", "TD 4.032 UFP Part2", "TD.4.32\\TD.4.32 P2 dev.usb4g", "TD.4.32 P2.rec", 0},
    {"TD.4.032_P3.vse", "TD 4.032 UFP Part3", "TD.4.32\\TD.4.32 P3 dev.usb4g", "TD.4.32 P3.rec", 0},
    {"TD.4.032_P4.vse", "TD 4.032 UFP Part4", "TD.4.32\\TD.4.32 P4 dev.usb4g", "TD.4.32 P4.rec", 0},
};

const TrainingTest kParts{
    "TD 4.032",
    RunOnLanes::EachLane,
    {
        {"\n===================================\n", "Part 1 - TS1 delay\n", kDelayRule, {1, 1, 2, 2, 0, 0, 0, 1, 0},
         kTsDelayPauseMs, gDfp[0], gUfp[0], Save::UnderShortName, true, Abort::Helper},
        {"\n===================================\n", "Part 2 - TS2 delay\n", kDelayRule, {1, 1, 2, 2, 0, 0, 0, 1, 0},
         kTsDelayPauseMs, gDfp[1], gUfp[1], Save::UnderShortName, true, Abort::Helper},
        {"\n====================\n", "Part 3 - TS1->Lock2:\n", kLockRule, {1, 0, 2, 2, 0, 0, 0, 1, 0}, 0, gDfp[2],
         gUfp[2], Save::UnderShortName, true, Abort::Helper},
        {"\n====================\n", "Part 4 - TS2->Lock2:\n", kLockRule, {1, 0, 2, 2, 0, 0, 0, 1, 0}, 0, gDfp[3],
         gUfp[3], Save::No, false, Abort::No},
    },
};

ExerciserTestInfo TrainingDelayInfo()
{
    ExerciserTestInfo info =
        LogicalLayerExerciserTest("TD 4.032 Gen 2/3 Training Delay Test", "TD 4.032", TestSpeed::Gen3Max);
    info.exerciserConnectTiming = true;
    return info;
}

const ExerciserTestInfo kTrainingDelayTest = TrainingDelayInfo();

} // namespace td_4_032

extern "C" bool TD_4_32_TrainingDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                          std::uint64_t)
{
    using namespace td_4_032;
    return RunExerciserTest(kTrainingDelayTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunTrainingParts(test, kParts); });
}
