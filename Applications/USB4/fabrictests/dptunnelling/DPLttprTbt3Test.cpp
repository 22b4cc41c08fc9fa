// TD 10.016: a Thunderbolt 3 compatible DP path (USB4 flag clear, protocol
// adapter version 3 on both sides) is trained without LTTPR; a product that
// is not Thunderbolt 3 compatible skips the test.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_016_TBT3DPInAdapterDPCTSLL_LTTPR_TD_TBT3_DP_IN_1_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.016 DP IN Adapter LTTPR TD_TBT3_DP IN_1 Test", "TD 10.016",
                     [](DPTunneling& fixture, SETUP_TYPE type) {
                         testInit(0);
                         DPPromptSinkConnected();
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(AuxOnly);
                         fixture.initTest(false);
                         if (fixture.isTBT3Compatible(type == DC_HOST_DFP1_DPIN_01))
                             fixture.verifyLTTPRTBT3Compatible(DPTraceName("TD 10.016", "_Test"));
                         else
                             DPLog().Info("UUT is not TBT3 Compatible, thus TD 10.016 is not applicable. Skipping "
                                          "test...");
                     });
}
