// TD 4.034: the router under test bonds its lanes although the link partner is slow at the steps
// of lane bonding (TS1, TS1 to Lock2, TS2 to Lock2); the verification scripts judge the runs.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/TrainingParts.h"

namespace td_4_034 {

using Save = TrainingPart::SaveTrace;
using Abort = TrainingPart::AbortCheck;

ExerciserFiles gDfp[] = {
    {"TD.4.034_P1.vse", "TD 4.034 DFP Part1", "TD.4.34\\TD.4.34 P1 host.usb4g", "TD.4.34.rec", 0},
    {"TD.4.034_P2.vse", "TD 4.034 DFP Part2", "TD.4.34\\TD.4.34 P2 host.usb4g", "TD.4.34.rec", 0},
    {"TD.4.034_P3.vse", "TD 4.034 DFP Part3", "TD.4.34\\TD.4.34 P3 host.usb4g", "TD.4.34.rec", 0},
};
ExerciserFiles gUfp[] = {
    {"TD.4.034_P1.vse", "TD 4.034 UFP Part1", "TD.4.34\\TD.4.34 P1 dev.usb4g", "TD.4.34.rec", 0},
    {"TD.4.034_P2.vse", "TD 4.034 UFP Part2", "TD.4.34\\TD.4.34 P2 dev.usb4g", "TD.4.34.rec", 0},
    {"TD.4.034_P3.vse", "TD 4.034 UFP Part3", "TD.4.34\\TD.4.34 P3 dev.usb4g", "TD.4.34.rec", 0},
};

constexpr std::array<std::uint32_t, 9> kRsFecOnly{0, 0, 0, 0, 0, 0, 0, 1, 0};

const TrainingTest kParts{
    "TD 4.034",
    RunOnLanes::EachLane,
    {
        {"\n===================\n", "Part 1 - TS1 delay:\n", "===================\n", kRsFecOnly, 0, gDfp[0],
         gUfp[0], Save::UnderRunName, true, Abort::Interface},
        {"\n====================\n", "Part 2 - TS1->Lock2:\n", "====================\n", kRsFecOnly, 0, gDfp[1],
         gUfp[1], Save::UnderRunName, true, Abort::Interface},
        {"\n====================\n", "Part 3 - TS2->Lock2:\n", "====================\n", kRsFecOnly, 0, gDfp[2],
         gUfp[2], Save::No, true, Abort::Interface},
    },
};

const ExerciserTestInfo kBondingDelayTest =
    LogicalLayerExerciserTest("TD 4.034 Gen 2/3 Bonding Delay Test", "TD 4.034", TestSpeed::Gen3Max);

} // namespace td_4_034

extern "C" bool TD_4_34_BondingDelayTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                         std::uint64_t)
{
    using namespace td_4_034;
    return RunExerciserTest(kBondingDelayTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunTrainingParts(test, kParts); });
}
