// TD 4.035: the router under test copes with lane bonding that fails (no TS ordered sets from
// the link partner, incorrect ones, CL0 time-out); the verification scripts judge the runs.
// The UFP set-up skips part 1, which as written never starts lane bonding on a UFP.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/TrainingParts.h"

namespace td_4_035 {

using Save = TrainingPart::SaveTrace;
using Abort = TrainingPart::AbortCheck;

ExerciserFiles gDfp[] = {
    {"TD.4.035_P1.vse", "TD 4.035 DFP Part1", "TD.4.35\\TD.4.35 P1 host.usb4g", "TD.4.35.rec", 0},
    {"TD.4.035_P2.vse", "TD 4.035 DFP Part2", "TD.4.35\\TD.4.35 P2 host.usb4g", "TD.4.35.rec", 0},
    {"TD.4.035_P3.vse", "TD 4.035 DFP Part3", "TD.4.35\\TD.4.35 P3 host.usb4g", "TD.4.35.rec", 0},
};
ExerciserFiles gUfp[] = {
    {"TD.4.035_P1.vse", "TD 4.035 UFP Part1", "TD.4.35\\TD.4.35 P1 dev.usb4g", "TD.4.35.rec", 0},
    {"TD.4.035_P2.vse", "TD 4.035 UFP Part2", "TD.4.35\\TD.4.35 P2 dev.usb4g", "TD.4.35.rec", 0},
    {"TD.4.035_P3.vse", "TD 4.035 UFP Part3", "TD.4.35\\TD.4.35 P3 dev.usb4g", "TD.4.35.rec", 0},
};

constexpr std::array<std::uint32_t, 9> kBondingParams{0, 0, 1, 0, 0, 0, 0, 1, 0};

const TrainingTest kParts{
    "TD 4.035",
    RunOnLanes::EachLane,
    {
        {"\n==================\n", "Part 1 - No TS OS:\n", "==================\n", kBondingParams, 0, gDfp[0],
         gUfp[0], Save::UnderRunName, false, Abort::No, true},
        {"\n=========================\n", "Part 2 - Incorrect TS OS:\n", "=========================\n",
         kBondingParams, 0, gDfp[1], gUfp[1], Save::UnderRunName, true, Abort::No},
        {"\n=====================\n", "Part 3 - CL0 timeout:\n", "=====================\n", kBondingParams, 0, gDfp[2],
         gUfp[2], Save::No, true, Abort::No},
    },
    "Skipping TD 4.035 UFP test due to CTS issue. TD 4.035 Part 1 as written in the CTS will never initate lane "
    "bonding when testing UFPs.",
};

const ExerciserTestInfo kBondingFailTest =
    LogicalLayerExerciserTest("TD 4.035 Gen 2/3 Bonding Fail Test", "TD 4.035", TestSpeed::Gen3Max);

} // namespace td_4_035

extern "C" bool TD_4_35_BondingFailTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                        std::uint64_t)
{
    using namespace td_4_035;
    return RunExerciserTest(kBondingFailTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunTrainingParts(test, kParts); });
}
