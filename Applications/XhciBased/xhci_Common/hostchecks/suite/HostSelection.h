#pragma once
// Choosing the host controller (or the pair of them) a suite works on.
#include "buskit/ReturnCode.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/engine/EnumerationTypes.h"

class CXhciTestServices;

// Lists the controllers, asks the operator (or takes the only one), selects
// and enumerates the choice in `mode`, records it in the report and checks
// the driver version. 0x90000000 when the operator declines or no compliance
// host exists.
RETURN_CODE ZelHelper_UserSelectHost(CXhciTestServices* services, TS_HOST_COUNT hosts, EnumType mode);
