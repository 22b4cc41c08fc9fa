// TD 10.008 and TD 10.015: the outside test set runs its HDCP tests through
// the DP tunnel, once per DP link coding the adapter under test supports.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_008_DPInAdapter_DPCTS_HDCP_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.008 DP IN Adapter with HDCP TD_DP IN_8 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         DPPromptSinkConnected();
                         testInit(0);
                         fixture.initTest(false);
                         fixture.runHDCPTestForDPIN();
                     });
}

extern "C" bool TD_10_015_DPOutAdapter_DPCTS_HDCP_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.015 DP OUT Adapter with HDCP TD_DP OUT_7 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE type) {
                         testInit(0);
                         DPPromptReferenceConnected(type);
                         fixture.initTest(false);
                         fixture.runHDCPTestForDPOUT();
                     });
}
