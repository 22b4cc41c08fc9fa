// Procedures about what the tunnel carries: two lanes for a multi-function
// dongle, MST streams and their disabling, a Thunderbolt 3 compatible path
// trained without LTTPR.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <string>

namespace {

constexpr std::uint32_t kMfdpLanes = 2;
constexpr std::uint32_t kStreamSettleMs = 5000;
constexpr const char* kPictureStable = "Press \"PASS\" if the picture on the monitor is stable, otherwise press "
                                       "\"FAIL\".\n";

// The lane count a path's adapter reports, judged against the two lanes of a multi-function connection.
void CheckMfdpLanes(const char* side, const DPTunnelingAdapter& adapter, EUSB4_Assertions requirement)
{
    const std::uint32_t lanes = dpregs::STATUS_LANE_COUNT.Get(ReadDPRegister(adapter, dpregs::DP_STATUS));
    if (lanes == kMfdpLanes)
        DPPass("Verified that %s Adapter %u reports %u lanes.", side, unsigned(adapter.m_adapterNumber), kMfdpLanes);
    else
        DPRequirementFailure(requirement, "%s Adapter %u reports %u lanes. Expected %u lanes.", side,
                             unsigned(adapter.m_adapterNumber), lanes, kMfdpLanes);
    FlushOutput(true);
}

// An MST image question: a FAIL is an error line and the side's MST requirement.
void AskMstDisplays(const char* question, bool dpIn)
{
    if (DPAskImage(question))
        DPPass("DP link stable and image(s) are visible.");
    else
        DPRequirementFailure(dpIn ? REQ_DP_MST_DP_IN : REQ_DP_MST_DP_OUT, "A stable link was not observed by tester.");
}

} // namespace

void DPTunneling::verifyPairUponMonitorConnectToDPDongleMFDP(bool dpIn)
{
    DPHeading(37, "Part 1 - Reduce Lanes to 2 with MFDP");
    FlushOutput(true);
    if (!dpIn) {
        initDPLocalCapLaneCount();
        verifyDPLocalCapLaneCount();
    }
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    DPJudgeImage(DPAskImage(kPictureStable));
    clearAndAckPackets();
    FlushOutput(true);
    DPTunnelingRouter& inRouter = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    DPTunnelingRouter& outRouter = requireDPRouter(m_dpOutRouterRole, kNoDPOutRouter);
    const DPTunnelingAdapter& in = DPAdapterOf(inRouter, inRouter.m_availableDPIn, "Unable to find DP Adapters");
    const DPTunnelingAdapter& out = DPAdapterOf(outRouter, outRouter.m_availableDPOut, "Unable to find DP Adapters");
    DPLog().Info("");
    DPLog().Info("Found DP IN Adapter %u on %s, and DP OUT Adapter %u on %s", unsigned(in.m_adapterNumber),
                 inRouter.m_routeString, unsigned(out.m_adapterNumber), outRouter.m_routeString);
    FlushOutput(true);
    CheckMfdpLanes("DP IN", in, REQ_DP_MFDP_LANES);
    CheckMfdpLanes("DP OUT", out, REQ_DP_MFDP_DP_OUT);
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}

void DPTunneling::verifyMST(sv part, sv linkConfiguration, sv monitors, bool dpIn)
{
    const std::string separator(63, '=');
    const CSafeString partText(part);
    DPLog().Info("\n");
    DPLog().Info("%s", separator.c_str());
    DPLog().Info("Part 1.%s – MST Single and %s Stream over %s", partText, CSafeString(monitors),
                 CSafeString(linkConfiguration));
    DPLog().Info("%s\n", separator.c_str());
    const CFormattedString configure("%s:\n\t%s\n%s:\n\t%s\n", "Configure the DP Reference Sink Link as",
                                     CSafeString(linkConfiguration), "Monitors", CSafeString(monitors));
    showMessageWindow(configure.Text(), "Continue");
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    FlushOutput(true);
    AskMstDisplays("Press \"PASS\" if display(s) are stable as configured, otherwise press \"FAIL\".\n", dpIn);
    const std::string letter = partText.std_string();
    if (letter == "a" || letter == "b") {
        showMessageWindow("Disconnect one of the monitors.", "Continue");
        FlushOutput(true);
        clearAndAckPackets();
        AskMstDisplays("Press \"PASS\" if display are stable as configured, otherwise press \"FAIL\".\n", dpIn);
    }
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}

void DPTunneling::verifyDisableMST(sv testName)
{
    DPHeading(56, "Part 2 –  Disable MST.");
    DPLog().Info("Waiting 5 second to ensure MST enabled path is fully torn down...");
    FlushOutput(true);
    delayAndCheckForPackets(kStreamSettleMs);
    startTrace(AuxOnly);
    setupDPPath(MST_DISABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    FlushOutput(true);
    DPLog().Info("");
    DPLog().Info("Waiting 5 seconds...");
    FlushOutput(true);
    delayAndCheckForPackets(kStreamSettleMs);
    DPLog().Info("Stopping analyzer...");
    FlushOutput(true);
    const bool traced = stopTrace(DPTraceName(testName, "_Part_2"));
    verifyInTrace(traced,
                  "Verifying that the DP IN Adapter did not send a SET_STREAM_MODE SET_CONFIG Packet with the MODE field "
                  "set to 1b...",
                  "DPTunnelMST.vse", nullptr,
                  "Verified that DP IN Adapter did not send a SET_STREAM_MODE SET_CONFIG Packet with the MODE set to 1b.",
                  "Failed to get trace from analyzer. SET_STREAM_MODE behavior was not verified.");
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}

void DPTunneling::verifyLTTPRTBT3Compatible(sv testName)
{
    startTrace(AuxOnly);
    setupDPPath(MST_ENABLED, DP_CM_TBT3, DP_BW_MODE_UNTOUCHED, HBR3, FourLanes);
    DPLog().Info("");
    DPLog().Info("Waiting %u ms for path setup to complete.", kStreamSettleMs);
    clearAndAckPackets();
    FlushOutput(true);
    delayAndCheckForPackets(kStreamSettleMs);
    DPLog().Info("");
    DPJudgeImage(DPAskImage("Press \"PASS\" if image is visible in sink, otherwise press \"FAIL\".\n"));
    DPLog().Info("");
    DPLog().Info("Stopping analyzer...");
    FlushOutput(true);
    const bool traced = stopTrace(testName);
    verifyInTrace(traced, "Verifying that UUT did not try link training by LTTPR...", "DPTunnelTBT3Compatible.vse",
                  nullptr, "Verified that UUT did not try link training by LTTPR.",
                  "Failed to get trace from analyzer. LTTPR Link Training behavior was not verified.");
    DPLog().Info("");
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}
