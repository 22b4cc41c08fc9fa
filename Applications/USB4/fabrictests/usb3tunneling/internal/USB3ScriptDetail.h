#pragma once
// A verification script's failure detail in the log. The script's "resultMessage" is the
// analyzer's text: it goes in as an argument of the line's format, so that a '%' in it stays text.
#include "usb3tunneling/internal/USB3Log.h"

#include "groundwork/SafeString.h"

// `format` holds one "%s".
inline void LogScriptDetail(TEST_STATUS status, const char* format, const CSafeString& resultMessage)
{
    USB3Log().Write(status, format, resultMessage.get());
}
