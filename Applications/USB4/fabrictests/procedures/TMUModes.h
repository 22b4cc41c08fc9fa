#pragma once
// Switching the time management unit of the routers on a link between the
// USB4 modes, by mode value or by time-sync packet interval, and posting the
// host router's time into a router before a mode is first enabled.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class TunnelingRouter;

enum ESupportedTMUModes : std::uint8_t
{
    TMU_MODE_OFF = 0,
    TMU_MODE_LOWRES = 1,
    TMU_MODE_HIFI_UNI = 2,
    TMU_MODE_HIFI_BI = 3,
    TMU_MODE_HIFI_ENHANCED_UNI = 4,
};

// "Off", "LowRes", "HiFi-Uni", "HiFi-Bi", "HiFi-EnhancedUni", or "Unknown".
CSafeString getTMUModeStr(ESupportedTMUModes mode);
// The link between the two routers (and host router to DFP router in the
// hub-DFP set-ups 9 and 11). Refused switches and unknown modes throw before
// anything is written.
void setTMUMode(SETUP_TYPE type, sv_wrapper dfpRoute, sv_wrapper ufpRoute, ESupportedTMUModes mode);
// Reports a late or wrong time as warnings.
void setLocalTimeOnTMURouter(sv_wrapper route);
// By interval: 0 switches off; the current state is read from the host router.
void setTMUMode(SETUP_TYPE type, sv_wrapper upstreamRoute, sv_wrapper downstreamRoute, bool uniDirectional,
                std::uint16_t interval);
// The same between the router under test and its partner, whichever faces the other's downstream-facing port.
void setTMUModeForSetup(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute, bool uniDirectional,
                        std::uint16_t interval);
void setTMUModeForTunneling(TunnelingRouter& downstream, TunnelingRouter& upstream, bool uniDirectional,
                            std::uint16_t interval);
