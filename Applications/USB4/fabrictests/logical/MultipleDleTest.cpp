// TD 4.028: the router under test copes with transactions that carry several DLE symbols, sent
// by the exerciser with two DLE counts to the router itself (AT) and then to each re-timer
// index (RT); the verification script judges each run with the packet type and the DLE count.
#include "fabrictests/logical/LogicalLayerExerciser.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormattedString.h"

namespace td_4_028 {

constexpr unsigned kDleCounts[] = {2, 10};
// The script's packet types.
constexpr int kPacketTypeAT = 0;
constexpr int kPacketTypeRT = 1;
constexpr const char* kShortName = "TD 4.028";

ExerciserFiles gDfpAT{"TD.4.028.AT.vse", "", "TD.4.28\\TD.4.28 AT host.usb4g", "TD.4.28.rec", 0};
ExerciserFiles gDfpRT{"TD.4.028.RT.vse", "", "TD.4.28\\TD.4.28 RT host.usb4g", "TD.4.28.rec", 0};
ExerciserFiles gUfpAT{"TD.4.028.AT.vse", "", "TD.4.28\\TD.4.28 AT dev.usb4g", "TD.4.28.rec", 0};
ExerciserFiles gUfpRT{"TD.4.028.RT.vse", "", "TD.4.28\\TD.4.28 RT dev.usb4g", "TD.4.28.rec", 0};

const ExerciserTestInfo kMultipleDleTest =
    LogicalLayerExerciserTest("TD 4.028 Multiple DLE Test", kShortName, TestSpeed::MaxSupported);

// One run with the DLE count at the re-timer index (0 for AT).
void RunWithDles(ExerciserTest& test, ExerciserFiles& files, int packetType, unsigned dleCount, unsigned retimer)
{
    VSEParamClass params;
    params.Add("TestPacketTypeParam", packetType);
    params.Add("DLEParam", static_cast<int>(dleCount));
    test.exerciser.SetIteration(TD_4_28, dleCount, retimer);
    test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), RsFecOnlyParams(), RunOnLanes::BothLanes, &params});
}

} // namespace td_4_028

extern "C" bool TD_4_28_MultipleDLETest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
                                        std::uint64_t)
{
    using namespace td_4_028;
    return RunExerciserTest(kMultipleDleTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        const bool ufp = test.ufp();
        ExerciserFiles& at = ufp ? gUfpAT : gDfpAT;
        ExerciserFiles& rt = ufp ? gUfpRT : gDfpRT;
        const char* atPattern = ufp ? "TD 4.028 UFP AT %u DLE" : "TD 4.028 DFP AT %u DLE";
        const char* rtPattern = ufp ? "TD 4.028 UFP RT %u DLE" : "TD 4.028 DFP RT %u DLE";
        Usb4Helper()->CheckForAbortAndThrowException();
        for (const unsigned count : kDleCounts) {
            at.m_runName = CFormattedString(atPattern, count).Text();
            test.announce("\n=============\n", CFormattedString("AT iteration  DLE count %d:\n", count).Text(),
                          "=============\n");
            RunWithDles(test, at, kPacketTypeAT, count, 0);
            test.endRun(kShortName);
        }
        Usb4Helper()->CheckForAbortAndThrowException();
        // Index 0 up to and including the VIF's re-timer count.
        for (std::uint64_t retimer = 0; retimer <= test.fixture.m_numRetimers; ++retimer) {
            for (const unsigned count : kDleCounts) {
                rt.m_runName = CFormattedString(rtPattern, count).Text();
                test.announce("\n=======================================\n",
                              CFormattedString("RT iteration retimer %d:  DLE count %d\n", static_cast<int>(retimer),
                                               count)
                                  .Text(),
                              "=======================================\n");
                RunWithDles(test, rt, kPacketTypeRT, count, static_cast<unsigned>(retimer));
            }
        }
    });
}
