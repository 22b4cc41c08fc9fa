// Stands in for the reset of the router under test until the set-up
// enumeration procedures are built: a weak definition, so that theirs takes
// its place when both are linked. It only empties receive ring 0; the set-up
// preparation resets the link itself afterwards.
#include "fabrictests/procedures/SetupEnumeration.h"

#include "fabricsvc/hal/HALRings.h"

__attribute__((weak)) void resetRUT(SETUP_TYPE, EResetHostPorts) { HALClearAndAckRxRing(); }
