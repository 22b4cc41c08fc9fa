// TD 4.029: the router under test copes with sideband transactions with errors that the
// exerciser sends, addressed to the router itself and then to each re-timer index; the
// verification script judges each run with its packet type.
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/RetimerIterations.h"

ExerciserFiles DFPFiles_AT{"TD.4.029.vse", "TD 4.029 DFP AT", "TD.4.29\\TD.4.29 AT host.usb4g", "TD.4.29.rec", 0};
ExerciserFiles DFPFiles_RT{"TD.4.029.vse", "TD 4.029 DFP RT", "TD.4.29\\TD.4.29 RT host.usb4g", "TD.4.29.rec", 0};
ExerciserFiles UFPFiles_AT{"TD.4.029.vse", "TD 4.029 UFP AT", "TD.4.29\\TD.4.29 AT dev.usb4g", "TD.4.29.rec", 0};
ExerciserFiles UFPFiles_RT{"TD.4.029.vse", "TD 4.029 UFP RT", "TD.4.29\\TD.4.29 RT dev.usb4g", "TD.4.29.rec", 0};
const char* DFPFormatString = "TD 4.029 DFP RT %d";
const char* UFPFormatString = "TD 4.029 UFP RT %d";

namespace td_4_029 {

const ExerciserTestInfo kTransactionErrorTest =
    LogicalLayerExerciserTest("TD 4.029 Transaction Error Test", "TD 4.029", TestSpeed::MaxSupported);

const RetimerIterations kIterations{"TD 4.029",      TD_4_29,         DFPFiles_AT,     DFPFiles_RT, UFPFiles_AT,
                                    UFPFiles_RT,     DFPFormatString, UFPFormatString, true,        "Aborting test."};

} // namespace td_4_029

extern "C" bool TD_4_29_TransactionErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                             std::uint64_t setupType, std::uint64_t)
{
    using namespace td_4_029;
    return RunExerciserTest(kTransactionErrorTest, vif, componentIndex, setupType,
                            [](ExerciserTest& test) { RunRetimerIterations(test, kIterations); });
}
