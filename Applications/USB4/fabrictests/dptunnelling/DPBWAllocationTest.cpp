// TD 10.104: DP IN bandwidth allocation mode in five scenarios, the stream on
// the monitors never using more than the bandwidth allocated to it; a product
// without the mode skips the test.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

extern "C" bool TD_10_104_DPInAdapterBWAllocation_TD_DP_IN_103_Test(std::uint64_t setupType)
{
    // The lambda is the test body. It ignores the setup type it is handed, so the steps are the
    // same for each setup.
    return RunDPTest(setupType, "TD 10.104 DP IN Adapter BW Allocation TD_DP IN_103 Test", "TD 10.104",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         testInit(0);
                         DPPromptMonitorsConnected();
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(MainOnly);
                         fixture.initTest(false);
                         // Asked only after initTest has run. The return leaves the lambda alone,
                         // so control goes back to RunDPTest as after a full run.
                         if (!fixture.IsDPBWAllocationModeSupported()) {
                             DPLog().Info("DP IN BW Allocation Mode is not supported. Skipping test...");
                             return;
                         }
                         constexpr const char* kTest = "TD 10.104";
                         // The parts depend on each other's results: part 1 yields the first
                         // bandwidth, which part 2 takes, and part 3 yields the second. Parts 4
                         // and 5 need both, so neither can move ahead of part 3.
                         const double first = fixture.verifySuccessfulSingleStreamFullBandwidth(
                             DPTraceName(kTest, "_Part 1"));
                         fixture.verifySuccessfulSingleStream75PercentBandwidth(DPTraceName(kTest, "_Part 2"), first);
                         const double second = fixture.verifyFailureSingleStream(DPTraceName(kTest, "_Part 3"));
                         fixture.verifyTwoStreamsDifferentGroups(DPTraceName(kTest, "_Part 4"), first, second);
                         fixture.verifyTwoStreamsSameGroup(DPTraceName(kTest, "_Part 5"), first, second);
                     });
}
