// TD 4.036: at Gen 2 or Gen 3 the router under test ignores reserved bits set in the TS1 and TS2
// ordered sets the exerciser, as link partner, sends during lane initialisation; the
// verification script judges the run.
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

namespace td_4_036 {

ExerciserFiles gDfpFiles{"TD.4.036.vse", "TD 4.036 DFP", "TD.4.36\\TD.4.36 host.usb4g", "TD.4.36.rec", 0};
ExerciserFiles gUfpFiles{"TD.4.036.vse", "TD 4.036 UFP", "TD.4.36\\TD.4.36 dev.usb4g", "TD.4.36.rec", 0};

const ExerciserTestInfo kTest =
    LogicalLayerExerciserTest("TD 4.036 Gen 2/3 TS1 Rsvd Bits Ignored Test", "TD 4.036", TestSpeed::Gen3Max);

} // namespace td_4_036

extern "C" bool TD_4_36_TS1TS2BitsIgnoredTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                              std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_036;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        test.run({test.ufp() ? gUfpFiles : gDfpFiles, test.mode(SetupAdapter::TARGET_WIDTH_X1),
                  MakeEnumParams({1, 0, 2, 0, 0, 1, 0, 1, 0}), RunOnLanes::EachLane});
    });
}
