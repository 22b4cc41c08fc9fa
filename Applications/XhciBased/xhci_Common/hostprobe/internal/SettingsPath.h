#pragma once
// The absolute settings paths of the test services' values.
#include "groundwork/SafeString.h"

namespace hostprobe {

// "HKEY_LOCAL_MACHINE/Software/Ulvar/TestServices/<name>".
CSafeString TestServicesSetting(const char* name);

} // namespace hostprobe
