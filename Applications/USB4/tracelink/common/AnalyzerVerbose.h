#pragma once
// The extra lines written while the USB4 helper's verbose-analyzer switch is on: bold black on
// white. Asking for the helper throws when there is none.
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/FormatInfo.h"

inline bool AnalyzerVerbose() { return Usb4Helper()->m_AnalyzerVerbose; }

const CFormatInfo& AnalyzerVerboseFormat();

// One bold information line.
template <typename... Args>
void WriteAnalyzerVerbose(const char* format, const Args&... args)
{
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, AnalyzerVerboseFormat(), format, args...);
}
