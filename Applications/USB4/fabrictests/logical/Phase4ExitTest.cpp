// TD 4.031: the router under test leaves phase 4 of lane initialisation properly whether the
// exerciser, as link partner, sends the Broadcast RT Transaction last (part 1) or first
// (part 2); the verification scripts judge the two runs.
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"

const char* EXER_P1_HOST = "TD.4.31\\TD.4.31 P1 host.usb4g";
const char* EXER_P2_HOST = "TD.4.31\\TD.4.31 P2 host.usb4g";
const char* EXER_P1_DEVICE = "TD.4.31\\TD.4.31 P1 dev.usb4g";
const char* EXER_P2_DEVICE = "TD.4.31\\TD.4.31 P2 dev.usb4g";
const char* REC_FILE_HOST = "TD.4.31.rec";

namespace td_4_031 {

constexpr const char* kShortName = "TD 4.031";

ExerciserFiles gDfpPart1{"TD.4.031_P1.vse", "TD 4.031 DFP Part1", EXER_P1_HOST, REC_FILE_HOST, 0};
ExerciserFiles gDfpPart2{"TD.4.031_P2.vse", "TD 4.031 DFP Part2", EXER_P2_HOST, REC_FILE_HOST, 0};
ExerciserFiles gUfpPart1{"TD.4.031_P1.vse", "TD 4.031 UFP Part1", EXER_P1_DEVICE, REC_FILE_HOST, 0};
ExerciserFiles gUfpPart2{"TD.4.031_P2.vse", "TD 4.031 UFP Part2", EXER_P2_DEVICE, REC_FILE_HOST, 0};

const ExerciserTestInfo kPhase4ExitTest =
    LogicalLayerExerciserTest("TD 4.031 Phase 4 Exit Test", kShortName, TestSpeed::MaxSupported);

void RunPart(ExerciserTest& test, ExerciserFiles& files, std::uint32_t laneBonding)
{
    test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X1), MakeEnumParams({0, 0, laneBonding, 2, 0, 1, 0, 1, 0}),
              RunOnLanes::BothLanes});
}

} // namespace td_4_031

extern "C" bool TD_4_31_Phase4ExitTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                       std::uint64_t)
{
    using namespace td_4_031;
    return RunExerciserTest(kPhase4ExitTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        test.announce("\n=======================================", "Part 1 - Broadcast RT Transaction Last:",
                      "=======================================");
        RunPart(test, ufp ? gUfpPart1 : gDfpPart1, 2);
        test.endRun(kShortName);
        FlushOutput(false);
        test.checkAbort();
        test.announce("\n========================================", "Part 2 - Broadcast RT Transaction First:",
                      "========================================");
        RunPart(test, ufp ? gUfpPart2 : gDfpPart2, 1);
    });
}
