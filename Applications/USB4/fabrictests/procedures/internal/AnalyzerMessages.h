#pragma once
// What the analyzer operations share: the unit's words in messages, the
// exception report, and whether extra analyzer lines are wanted.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/state/ServiceHelper.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "tracelink/common/AnalyzerTypes.h"

#include <exception>

namespace analyzertext {

// "Secondary " for the secondary unit, else nothing.
inline const char* Prefix(EAnalyzerToUse use) { return use == ANALYZER_SECONDARY ? "Secondary " : ""; }
inline const char* LowerPrefix(EAnalyzerToUse use) { return use == ANALYZER_SECONDARY ? "secondary " : ""; }
inline const char* Role(EAnalyzerToUse use) { return use == ANALYZER_PRIMARY ? "Primary" : "Secondary"; }

// The exception's text under the status, through the helper when there is one.
inline void Report(const std::exception& error, TEST_STATUS status)
{
    if (CAppState::HelperCreated())
        CAppState::Helper()->PrintStdExceptionMessage(error, status, false);
    else
        Log().Write(status, "%s", error.what());
}

inline bool VerboseAnalyzer() { return Usb4HelperCreated() && Usb4Helper()->m_AnalyzerVerbose; }

} // namespace analyzertext
