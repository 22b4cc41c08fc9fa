// The end of a DP tunnel's life: the path torn down after the sink is
// unplugged, the tunnel that must go when the sink count drops to zero (the
// DP OUT adapter reports an unplug, the trace shows SET_SINK_COUNT 0), and
// the lane count a DP OUT adapter announces for a multi-function dongle.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPPlugEvents.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kTwoLanesCode = 1;

} // namespace

void DPTunneling::tearDownPathAfterUnplug()
{
    DPHeading(52, "Part 3 - Verify Default Values After Path Teardown");
    DPLog().Info("Verify that DP IN adapter and DP OUT adapter are paired.");
    DPTunnelingRouter& inRouter = *getDPRouter(m_dpInRouterRole);
    DPTunnelingRouter& outRouter = *getDPRouter(m_dpOutRouterRole);
    DPAdapterOf(inRouter, inRouter.m_availableDPIn, "Did not find DP IN adapter.  Cannot verify teardown.");
    DPAdapterOf(outRouter, outRouter.m_availableDPOut, "Did not find DP OUT adapter.  Cannot verify teardown.");
    const SETUP_TYPE type = m_setup.m_setupType;
    if (type == DC_HOST_DFP1_DPIN_01 || type == DC_DEV_UFP1_DPOUT_02 || type == DC_DEV_UFP1_DPIN_03)
        promptDisconnectReferenceSink();
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    DPPass("DP path torn down successfully.");
    setDPAdaptersClean(true);
    FlushOutput(true);
}

void DPTunneling::verifyDisconnectTearDownTunnelUponSinkCountZero(sv testName)
{
    DPTunnelingRouter& router = *getDPRouter(m_dpOutRouterRole);
    const std::uint8_t out = DPAdapterOf(router, router.m_availableDPOut, "Unable to find DP adapter objects")
                                 .m_adapterNumber;
    DPHeading(37, "Part 3 - Teardown Tunnel when Sink Count Goes to 0");
    FlushOutput(true);
    startTrace(AuxOnly);
    promptDisconnectMonitor();
    clearAndAckPackets();
    DPLog().Info("");
    const char* route = router.m_routeString.get();
    DPLog().Info("Looking for a Hot Plug Event Packet on %s with UPG = 1 (UNPLUG) on DP OUT Adapter %u.", route,
                 unsigned(out));
    FlushOutput(true);
    WaitForDPOutUnplugEvent(route, out);
    ClearOutDPPlugEvents(true);
    const bool traced = stopTrace(DPTraceName(testName, "_Part_3"));
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    verifySinkCountZeroInTrace(traced);
}

void DPTunneling::verifySinkCountZeroInTrace(bool traced)
{
    verifyInTrace(traced, "Verifying that UUT sent a SET_SINK_COUNT SET_CONFIG packet with SINK_COUNT = 0...",
                  "DPTunnelSinkCount.vse", nullptr,
                  "Verified that a SET_SINK_COUNT SET_CONFIG packet with SINK_COUNT = 0 was sent.",
                  "Failed to get trace from analyzer. SET_SINK_COUNT behavior was not verified.");
}
void DPTunneling::initDPLocalCapLaneCount()
{
    DPTunnelingRouter& router = *getDPRouter(m_dpOutRouterRole);
    DPLog().Info("Reading field %s of DP OUT adapters...", "Maximal Lane Count");
    FlushOutput(true);
    for (const auto& entry : router.m_adapters) {
        if (!entry || entry->m_adapterType != ADAPTER_TYPE_DP_OUT)
            continue;
        // An adapter number 255 is no adapter's.
        router.getAdapter(entry->m_adapterNumber);
        entry->m_localCapLaneCount =
            static_cast<int>(dpregs::MAXIMAL_LANE_COUNT.Get(ReadDPRegister(*entry, dpregs::DP_LOCAL_CAP)));
        DPLog().Info("DP OUT Adapter %d DP_LOCAL_CAP field %s = %d", int(entry->m_adapterNumber), "Maximal Lane Count",
                     entry->m_localCapLaneCount);
        FlushOutput(true);
    }
}

void DPTunneling::verifyDPLocalCapLaneCount()
{
    DPTunnelingRouter& router = *getDPRouter(m_dpOutRouterRole);
    if (router.findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT) >= TEST_STATUS_ABORT) {
        DPLog().Write(TEST_STATUS_FAIL, "Could not find avaliable DP OUT Adapter.");
        return;
    }
    const std::uint8_t number = router.m_availableDPOut;
    for (const auto& entry : router.m_adapters) {
        if (!entry || entry->m_adapterType != ADAPTER_TYPE_DP_OUT || entry->m_adapterNumber != number)
            continue;
        const auto code = static_cast<std::uint32_t>(entry->m_localCapLaneCount);
        if (code == kTwoLanesCode) {
            DPPass("DP_LOCAL_CAP field %s adapter %u is set to 0x%x (%s) \n", "Maximal Lane Count", unsigned(number),
                   kTwoLanesCode, "2 lanes");
        } else {
            DPRequirementFailure(REQ_DP_MFDP_DP_OUT, "DP_LOCAL_CAP field %s adapter %u is not 0x%x (%s) (Got 0x%x (%s))\n",
                                 "Maximal Lane Count", unsigned(number), kTwoLanesCode, "2 lanes", code,
                                 getLaneCountString(static_cast<std::uint8_t>(code)));
        }
        FlushOutput(true);
    }
}
