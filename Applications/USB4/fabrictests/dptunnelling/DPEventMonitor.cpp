#include "fabrictests/dptunnelling/DPEventMonitor.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

DPEventMonitor::DPEventMonitor(DPTunnelingAdapter* dpIn, DPTunnelingAdapter* dpOut)
    : m_dpIn(dpIn), m_dpOut(dpOut), m_state(DP_EVENT_HOT_UNPLUG)
{
    CheckForDPEvent();
}

const char* DPEventMonitor::StateName(std::int32_t state)
{
    switch (state) {
    case DP_EVENT_HOT_PLUG: return "Hot Plug";
    case DP_EVENT_HOT_UNPLUG: return "Hot Unplug";
    case DP_EVENT_HPD_OFF: return "HPD Off";
    case DP_EVENT_HPD_ON: return "HPD On";
    default: return "Unknown plug type";
    }
}

bool DPEventMonitor::CheckForDPEvent()
{
    const bool plugged = m_dpOut->isDPAdapterPlugged();
    const bool hpd = m_dpOut->getHPDStatus();
    DPLog().Write(TEST_STATUS_PASS, Verbose,
                  "\tDebug: isHotPlugEventReceived:  CurrentDPOUTPlug:%d  CurrentDPOUTHPDOn=%d\n\tCurrentState=%s",
                  plugged ? 1 : 0, hpd ? 1 : 0, StateName(m_state));
    switch (m_state) {
    case DP_EVENT_HOT_PLUG:
    case DP_EVENT_HPD_ON:
        if (!plugged) {
            m_state = DP_EVENT_HOT_UNPLUG;
            return true;
        }
        if (!hpd) {
            m_state = DP_EVENT_HPD_OFF;
            return true;
        }
        return false;
    case DP_EVENT_HOT_UNPLUG:
        if (!plugged)
            return false;
        m_state = DP_EVENT_HOT_PLUG;
        return true;
    case DP_EVENT_HPD_OFF:
        if (!plugged || !hpd)
            return false;
        m_state = DP_EVENT_HOT_PLUG;
        return true;
    default:
        DoThrow<ZelRunTimeException>("Internal Error: Unknown DP Plug Event Type.");
    }
}
