#pragma once
// The name a trace is saved under: the test's name and a suffix ("TD 10.001_Part_2").
#include "groundwork/FormattedString.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

inline CSafeString DPTraceName(sv_wrapper base, const char* suffix)
{
    return CSafeString(CFormattedString("%s%s", CSafeString(base), suffix).Text());
}
