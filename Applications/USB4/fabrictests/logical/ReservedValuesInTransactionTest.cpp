// TD 4.052: the router under test ignores transactions whose defined fields carry reserved
// values, which the exerciser sends as link partner; the verification script judges the run.
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

namespace td_4_052 {

ExerciserFiles gDfpFiles{"TD.4.052.vse", "TD 4.052 DFP", "TD.4.52\\TD.4.52 host.usb4g", "TD.4.52.rec", 0};
ExerciserFiles gUfpFiles{"TD.4.052.vse", "TD 4.052 UFP", "TD.4.52\\TD.4.52 dev.usb4g", "TD.4.52.rec", 0};

const ExerciserTestInfo kTest =
    LogicalLayerExerciserTest("TD 4.052 Reserved Values in Transaction Test", "TD 4.052", TestSpeed::MaxSupported);

} // namespace td_4_052

extern "C" bool TD_4_52_ReservedValuesInTransactionTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                        std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_052;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        test.run({test.ufp() ? gUfpFiles : gDfpFiles, test.mode(SetupAdapter::TARGET_WIDTH_X2),
                  MakeEnumParams({0, 0, 1, 0, 0, 0, 0, 1, 0}), RunOnLanes::BothLanes});
    });
}
