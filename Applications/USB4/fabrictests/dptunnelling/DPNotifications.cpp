// Answering the DP source's bandwidth requests while bandwidth allocation
// mode is on: every pending DP_BW notification of the path's DP IN adapter is
// granted as far as the link allows and its CM Ack / DPTX Req handshake
// completed; the fixture's waits keep answering.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

constexpr unsigned long kNotificationWaitMs = 500;
constexpr std::uint64_t kDptxReqTimeoutMs = 500;

bool DPBandwidthRequestArrived()
{
    return HALReadErrorPacket(DP_BW, kNotificationWaitMs, nullptr, nullptr, nullptr, nullptr, nullptr,
                              ACKNOWLEDGE_EVENT_PROCESS) == DP_BW;
}

} // namespace

void DPTunneling::clearAndAckPackets()
{
    if (!m_bwAllocationModeEnabled) {
        HALClearAndAckRxRing();
        return;
    }
    while (DPBandwidthRequestArrived()) {
        HALClearAndAckRxRing();
        DPTunnelingRouter& router = *getDPRouter(m_dpInRouterRole);
        // The first pair's DP IN adapter is answered, also while a second path is up.
        const DPTunnelingAdapter& adapter = DPAdapterOf(router, router.m_availableDPIn, "Unable to find DP IN Adapter");
        const std::uint32_t cs8 = ReadDPRegister(adapter, dpregs::ADP_DP_CS_8);
        const std::uint32_t requested = dpregs::REQUESTED_BW.Get(cs8);
        const std::uint32_t allocated =
            m_maxTunnelingBandwidth > requested ? requested : static_cast<std::uint32_t>(m_maxTunnelingBandwidth);
        m_dpBandwidth = allocated;
        WriteDPRegister(adapter, dpregs::DP_STATUS, dpregs::ALLOCATED_BW.Set(0, allocated), dpregs::ALLOCATED_BW.Mask());
        WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, dpregs::CM_ACK, dpregs::CM_ACK);
        DPLog().Info("\nProcessing DP_BW Notification Packet...");
        DPLog().Info("ADP_CS_8: 0x%08x", cs8);
        DPLog().Info("New Allocated Bandwidth = %.02f Gbps (With Granularity of 1.0)", m_dpBandwidth);
        DPLog().Info("Max Bandwidth = %.02f Gbps. Requrested BW = %u", m_maxTunnelingBandwidth, requested);
        DPLog().Info("Setting CM Ack bit...");
        FlushOutput(true);
        DPLog().Info("Polling DPTX Req...");
        FlushOutput(true);
        const std::uint64_t deadline = DPNowMs() + kDptxReqTimeoutMs;
        for (;;) {
            const std::uint32_t value = ReadDPRegister(adapter, dpregs::ADP_DP_CS_8);
            // A read after the deadline is a time-out whatever it shows.
            if (DPNowMs() > deadline) {
                m_bwAllocationModeEnabled = false;
                DoThrow<ZelRunTimeException>("DP BW Allocation Failed.");
            }
            if ((value & dpregs::DPTX_REQ) == 0)
                break;
        }
        DPLog().Info("Clearing CM Ack bit...");
        WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
        DPLog().Info("");
    }
    HALClearAndAckRxRing();
}

void DPTunneling::delayAndCheckForPackets(std::uint32_t ms)
{
    if (!m_bwAllocationModeEnabled) {
        DPWaitMs(ms);
        return;
    }
    const std::uint64_t end = DPNowMs() + ms;
    do
        clearAndAckPackets();
    while (DPNowMs() <= end);
}
