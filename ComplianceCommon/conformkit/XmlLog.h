#pragma once
// Information lines of the XML layer, written through the application's logger.

#include "AppState.h"
#include "Logger.h"

template <typename... Args>
void LogXmlInfo(ELogLevel level, const char* format, Args&&... args)
{
    CAppState::Log()->Write(LOG_TYPE(TEST_STATUS_PASS), level, nullptr, format, std::forward<Args>(args)...);
}
