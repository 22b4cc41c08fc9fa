// TD 10.006 and TD 10.014: with a multi-function DP dongle the tunnel runs on
// two lanes, the DP OUT adapter announces two lanes, and the SET_MFDP packet
// of the side under test carries its MFDP Enable bit.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

namespace {

void RunMfdpTest(DPTunneling& fixture, const char* testName, bool dpIn)
{
    testInit(0);
    fixture.promptConnectDPAdapter(true);
    fixture.initAnalyzer();
    fixture.startTrace(AuxOnly);
    fixture.initTest(false);
    fixture.verifyPairUponMonitorConnectToDPDongleMFDP(dpIn);
    fixture.stopTraceAndAnalyzeMFDP(testName, dpIn);
}

} // namespace

extern "C" bool TD_10_006_DP_IN_MFDP_TD_DP_IN_6(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.006 DP IN MFDP TD_DP IN_6 Test", "TD 10.006",
                     [](DPTunneling& fixture, SETUP_TYPE) { RunMfdpTest(fixture, "TD 10.006", true); });
}

extern "C" bool TD_10_014_DP_OUT_MFDP_TD_DP_OUT_6(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.014 DP OUT MFDP TD_DP OUT_6 Test", "TD 10.014",
                     [](DPTunneling& fixture, SETUP_TYPE) { RunMfdpTest(fixture, "TD 10.014", false); });
}
