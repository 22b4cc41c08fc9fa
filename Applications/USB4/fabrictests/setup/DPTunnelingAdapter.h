#pragma once
// A DP IN or DP OUT adapter of a tunnelling router: its plug and HPD state and
// the allocation of its DP resource.
#include "fabrictests/setup/TunnelingAdapter.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class DPTunnelingAdapter : public TunnelingAdapter
{
public:
    DPTunnelingAdapter(std::uint8_t adapterNumber, sv_wrapper routeText);

    // A plug event is recorded for the adapter (the receive ring is cleared first).
    bool isDPAdapterPlugged();
    // Bit 6 of the adapter capability's dword 2.
    bool getHPDStatus();
    // DP IN: plugged and its resource allocated; DP OUT: plugged, or HPD set
    // when no event is recorded.
    bool isDPAdapterAvailable();
    bool allocateDPResource();
    bool deallocateDPResource();
};
