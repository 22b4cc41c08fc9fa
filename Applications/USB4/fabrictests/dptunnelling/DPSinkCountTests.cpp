// TD 10.005 and TD 10.013: a DP dongle without a monitor is a sink count of
// zero, so the tunnel set up to it must go again; a monitor plugged into the
// dongle pairs it, and unplugging the monitor tears the tunnel down.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

namespace {

void RunSinkCountParts(DPTunneling& fixture, const char* testName)
{
    testInit(0);
    fixture.promptConnectDPAdapter(false);
    fixture.initAnalyzer();
    fixture.applyRecordingOptions(AuxOnly);
    // The test sees the plug events: the control port does not process them.
    fixture.initTest(true);
    fixture.verifyConnectTearDownTunnelUponSinkCountZero(testName);
    fixture.verifyPairUponMonitorConnectToDPDongle();
    fixture.verifyDisconnectTearDownTunnelUponSinkCountZero(testName);
}

} // namespace

extern "C" bool TD_10_005_DPInSinkCount_TD_DP_IN_5(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.005 DP IN Sink Count TD_DP IN_5 Test", "TD 10.005",
                     [](DPTunneling& fixture, SETUP_TYPE) { RunSinkCountParts(fixture, "TD 10.005"); });
}

extern "C" bool TD_10_013_DPOutSinkCount_TD_DP_OUT_5(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.013 DP OUT Sink Count TD_DP OUT_5 Test", "TD 10.013",
                     [](DPTunneling& fixture, SETUP_TYPE) { RunSinkCountParts(fixture, "TD 10.013"); });
}
