// The sink count tests' first two parts: a dongle without a monitor plugs
// in (the DP OUT adapter reports it), the tunnel set up to it must go again
// because its sink count is zero (an unplug event, SET_SINK_COUNT 0 in the
// trace); then a monitor on the dongle pairs the tunnel again.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPPlugEvents.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabricsvc/hal/HALRings.h"

namespace {

constexpr const char* kNoSinkCountRouter = "Could not find DP OUT Router";

// Waits for a plug event from a DP OUT adapter of the router; 0 when none came.
std::uint8_t WaitForDPOutPlugEvent(const char* route)
{
    DPLog().Info("Looking for a Hot Plug Event Packet on %s with UPG = 0 (PLUG) on a DP OUT Adapter.", route);
    FlushOutput(true);
    for (;;) {
        std::uint8_t adapter = 0;
        if (!DPPlugEventReceived(route, true, adapter)) {
            DPRequirementFailure(REQ_DP_PLUG_EVENT,
                                 "Did not find a Hot Plug Event Packet from DP OUT Adapter with UPG = 0b.");
            return 0;
        }
        const bool dpOut = IsDPOutAdapter(route, adapter);
        ProcessDPPlugEvent();
        if (dpOut) {
            DPPass("Found Hot Plug Event Packet from DP OUT Adapter %u with UPG = 0b.", unsigned(adapter));
            return adapter;
        }
    }
}

} // namespace

void DPTunneling::verifyConnectTearDownTunnelUponSinkCountZero(sv testName)
{
    DPHeading(37, "Part 1 - Teardown Tunnel upon Sink Count Equal 0");
    FlushOutput(true);
    HALSetAllowPlugEventProcess(false);
    const char* route = requireDPRouter(m_dpOutRouterRole, kNoSinkCountRouter).m_routeString.get();
    const std::uint8_t found = WaitForDPOutPlugEvent(route);
    ClearOutDPPlugEvents(false);
    DPLog().Info("");
    startTrace(AuxOnly);
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    DPLog().Info("");
    const CFormattedString number(" %u", unsigned(found));
    DPLog().Info("Looking for a Hot Plug Event Packet on %s with UPG = 1 (UNPLUG) on DP OUT Adapter%s.", route,
                 found != 0 ? number.Text() : "");
    FlushOutput(true);
    WaitForDPOutUnplugEvent(route, found);
    ClearOutDPPlugEvents(false);
    DPLog().Info("");
    const bool traced = stopTrace(DPTraceName(testName, "_Part_1"));
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    verifySinkCountZeroInTrace(traced);
}

void DPTunneling::verifyPairUponMonitorConnectToDPDongle()
{
    const char* route = requireDPRouter(m_dpOutRouterRole, kNoSinkCountRouter).m_routeString.get();
    DPHeading(37, "Part 2 - Pair upon Monitor Connect to DP Dongle");
    FlushOutput(true);
    promptConnectMonitor();
    DPLog().Info("");
    WaitForDPOutPlugEvent(route);
    ClearOutDPPlugEvents(false);
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    DPLog().Info("");
    DPJudgeImage(DPAskImage("Press \"PASS\" if the picture on the monitor is stable, otherwise press \"FAIL\".\n"));
    FlushOutput(true);
}
