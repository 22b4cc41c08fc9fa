// TD 10.001 and TD 10.009: a DP IN (DP OUT) adapter holds its default values
// with nothing attached, the values a connected path gives it after connect,
// follows SW Link Init (and HPD output) while the path is up, and returns to
// its defaults when the path is torn down.
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_001_DPInAdapterConfigurationCapability_TD_DP_IN_1_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.001 DP IN Adapter Configuration Capability TD_DP IN_01 Test", "TD 10.001",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         testInit(0);
                         DPPromptSinkNotConnected();
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(SWLI);
                         fixture.initTest(false);
                         fixture.verifyDefaultValuesDPIN();
                         fixture.verifyConfigurationBitsDPIN(DPTraceName("TD 10.001", "_Part_2"));
                         fixture.tearDownPathAfterUnplug();
                         fixture.verifyBeforeDPINWithNothingAttached(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
                     });
}

extern "C" bool TD_10_009_DPOutAdapterConfigurationCapability_TD_DP_OUT_1_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.009 DP Out Adapter Configuration Capability TD_DP_OUT_1 Test", "TD 10.009",
                     [](DPTunneling& fixture, SETUP_TYPE type) {
                         testInit(0);
                         if (type == DC_DEV_UFP1_DPOUT_02)
                             DPPromptSinkNotConnected();
                         else
                             DPPromptSourceConnected();
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(AuxOnly);
                         fixture.initTest(false);
                         fixture.verifyDefaultValuesDPOUT();
                         fixture.verifyConfigurationBitsDPOUT(DPTraceName("TD 10.009", "_Part_2"));
                         fixture.tearDownPathAfterUnplug();
                         fixture.verifyBeforeConnectDPOUT(REQ_DP_DEFAULTS_AFTER_TEARDOWN);
                     });
}
