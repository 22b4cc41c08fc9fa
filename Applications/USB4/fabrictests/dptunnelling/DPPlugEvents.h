#pragma once
// The hot plug events the sink-count and pairing procedures wait for: a
// plug or unplug event of the DP OUT router, processed one at a time with
// the control port's automatic processing switched on only around it.
#include "groundwork/SvWrapper.h"

#include <cstdint>

// Waits 500 ms, then takes the router's first pending event of the kind; its adapter goes to `adapter`.
bool DPPlugEventReceived(sv_wrapper route, bool plug, std::uint8_t& adapter);
// Acknowledges and applies the pending event.
void ProcessDPPlugEvent();
// "Clearing out remaining Hot Plugs...": processing is left as `processingAfter` says.
void ClearOutDPPlugEvents(bool processingAfter);
// Waits for the unplug event of the DP OUT adapter `expected` (0: of the first DP OUT adapter
// that sends one), processing the others; none fails 10.4.6.3.3.
void WaitForDPOutUnplugEvent(sv_wrapper route, std::uint8_t expected);
// Whether the adapter's basic ADP_CS_2 names a DP OUT adapter.
bool IsDPOutAdapter(sv_wrapper route, std::uint8_t adapter);
