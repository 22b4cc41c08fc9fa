// Stand-in for the set-up enumeration of host set-ups: the host router under
// test, the device on its first connected port enumerated.
#include "fabrictests/procedures/SetupEnumeration.h"

#include "fabricsvc/cm/ConnectionManager.h"

void enumerateSetup(SETUP_TYPE, CSafeString& rutRoute, CSafeString& partnerRoute, EnumerateRUT, EnumerateCompliant,
                    bool, bool, EUSB4Version, DisableTimeSyncDuringEnumeration)
{
    rutRoute = "0 0 0 0 0 0 0";
    partnerRoute = "0 0 0 0 0 0 1";
    ConnectionManager::enumerateRouter(partnerRoute.get(), false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                       USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
}

void resetRUT(SETUP_TYPE, EResetHostPorts) {}
