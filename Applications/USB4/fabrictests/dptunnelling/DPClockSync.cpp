// DP clock synchronisation at every link rate the DP IN adapter supports:
// per rate the operator sets the reference sink, the path is set up while the
// analyzer records, the clock-sync script judges the trace and the number of
// link trainings in it is judged here.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/FormattedString.h"

#include <string>

namespace {

constexpr std::uint32_t kClockSyncWaitMs = 5000;
constexpr unsigned kIterationSeparator = 56;
// One training per rate is expected; two or three are a warning, four or more a failure.
constexpr unsigned kExpectedTrainings = 1;
constexpr unsigned kUnstableTrainings = 4;

} // namespace

void DPTunneling::verifyDPClockSync(sv traceName)
{
    const std::vector<DPLinkRate> rates = getSupportedDPINLinkRates();
    DPLog().Info("\nThe following DP Link Rates are supported by the UUT:");
    for (const DPLinkRate rate : rates)
        DPLog().Info("%s", getLinkRateString(rate));
    for (const DPLinkRate rate : rates) {
        const CSafeString name = getLinkRateString(rate);
        DPHeading(kIterationSeparator, CFormattedString("Test Iteration:  %s", name).Text());
        showMessageWindow(CFormattedString("Please configre DP Reference Sink to Link Rate %s", name).Text(),
                          "Continue");
        startTrace(ClockSync);
        setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
        clearAndAckPackets();
        FlushOutput(true);
        DPLog().Info("\nWaiting %u ms for DP Clock Sync Packets...", kClockSyncWaitMs);
        FlushOutput(true);
        delayAndCheckForPackets(kClockSyncWaitMs);
        stopTrace(DPTraceName(traceName, (std::string("_") + name.std_string()).c_str()));
        clearAndAckPackets();
        FlushOutput(true);
        VSEParamClass params;
        params.Add("linkRate", static_cast<int>(rate));
        params.Add("testNumLanes", GetDPINNumLanes(DP_FIRST_ADAPTERS));
        const bool passed = runScript("DPTunnelClockSync.vse", &params);
        const auto maxWindow = static_cast<std::uint32_t>(getScriptVar("maxWindowCount"));
        const auto minWindow = static_cast<std::uint32_t>(getScriptVar("minWindowCount"));
        const auto criteria = static_cast<std::uint32_t>(getScriptVar("windowCountDiffPassCriteria"));
        const auto required = static_cast<std::uint32_t>(getScriptVar("MIN_CLOCK_SYNC_REQUIRED"));
        DPLog().Info("Max Window Count in first %u Packets: %u", required, maxWindow);
        DPLog().Info("Min Window Count in first %u Packets: %u", required, minWindow);
        DPLog().Info("Max - Min Window Count Difference: %u", maxWindow - minWindow);
        DPLog().Info("Pass Criteria: %u", criteria);
        const auto trainings = static_cast<std::uint32_t>(getScriptVar("numTraining"));
        if (trainings >= kUnstableTrainings) {
            DPLog().Write(TEST_STATUS_FAIL,
                          "DP Link trained %u times based on number of SET_LINK SET_CONFIG packets, which indicates an "
                          "unstable DP link.",
                          trainings);
        } else {
            if (trainings > kExpectedTrainings)
                DPLog().Warning("DP Link trained %u times based on number of SET_LINK SET_CONFIG packets. Expected DP "
                                "Link to train %u times.",
                                trainings, kExpectedTrainings);
            if (passed)
                DPPass("Verified DP Clock Sync Packets in trace.");
        }
        clearAndAckPackets();
        FlushOutput(true);
        tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
}
