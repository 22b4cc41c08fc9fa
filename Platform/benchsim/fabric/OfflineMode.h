#pragma once
// Router Offline Mode of a USB4 port: a port in offline mode does no lane
// initialisation, so its link neither trains nor reports a plug while the
// mode holds; leaving the mode with a partner in place trains the link.
#include "benchsim/FaultSwitch.h"

namespace fabric {

class Adapter;
class Link;

extern const FaultSwitch kOfflinePlugEventSent;
extern const FaultSwitch kOfflineExitUnreported;

// True while either end of the link keeps it from training for offline mode.
bool HeldOffline(const Link& link);
// The link's first training since its downstream port left offline mode goes unreported (the fault).
bool TrainsUnreported(Link& link);

} // namespace fabric
