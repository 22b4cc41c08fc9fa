// TD 10.102: the DP IN adapter's clock synchronisation at every link rate it
// supports, judged by the analyzer's clock-sync script, with one link
// training per rate.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_102_DPInAdapterDPClockSync_TD_DP_IN_101(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.102 DP IN Adapter DP Clock Sync TD_DP IN_101 Test", "TD 10.102",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         testInit(0);
                         DPPromptSinkConnected();
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(ClockSync);
                         fixture.initTest(false);
                         fixture.verifyDPClockSync("TD 10.102");
                     });
}
