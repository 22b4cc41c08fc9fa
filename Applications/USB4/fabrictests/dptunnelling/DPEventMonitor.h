#pragma once
// Turns the plug and HPD state of a DP OUT adapter into events for the
// operator-run procedures: each check compares the adapter with the state
// the last check left and says whether it changed.
#include <cstdint>

class DPTunnelingAdapter;

enum EDPEventState : std::int32_t
{
    DP_EVENT_HOT_PLUG = 0,
    DP_EVENT_HOT_UNPLUG = 1,
    DP_EVENT_HPD_OFF = 2,
    DP_EVENT_HPD_ON = 3, // never set by the monitor; behaves as a plug
};

class DPEventMonitor
{
public:
    // Owns neither adapter; starts unplugged and checks once.
    DPEventMonitor(DPTunnelingAdapter* dpIn, DPTunnelingAdapter* dpOut);

    bool CheckForDPEvent();
    std::int32_t state() const { return m_state; }
    DPTunnelingAdapter* dpIn() const { return m_dpIn; }
    // "Hot Plug", "Hot Unplug", "HPD Off", "HPD On" or "Unknown plug type".
    static const char* StateName(std::int32_t state);

private:
    DPTunnelingAdapter* m_dpIn;
    DPTunnelingAdapter* m_dpOut;
    std::int32_t m_state;
};
