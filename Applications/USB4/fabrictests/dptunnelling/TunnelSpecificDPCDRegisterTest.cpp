// TD 10.007: the DP IN adapter answers the tunnel-specific DPCD registers
// (0xE0000 to 0xE008F) from its own data and from what the connection
// manager wrote, as the operator's DP reference source reads them.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_007_TunnelSpecificDPCDRegister_TD_DP_IN_7_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.007 Tunnel Specific DPCD Register TD_DP IN_7 Test", "",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         DPPromptSourceAndSinkConnected();
                         testInit(0);
                         fixture.initTest(false);
                         fixture.verifyTunnelSpecificDPCDRegisters();
                     });
}
