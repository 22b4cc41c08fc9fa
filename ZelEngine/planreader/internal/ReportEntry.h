#pragma once
// Report entries that nodes open: their own entry before their work and the separator entry
// after it, which the report leaves out while nothing is written into it.

#include "conformkit/state/AppState.h"
#include "conformkit/log/TestSuiteLog.h"

inline void OpenReportEntry(const char* name, bool isTest)
{
    if (CTestSuiteLog* log = CAppState::TestSuiteLog())
        log->AddTestLog(name, isTest, false);
}

inline void OpenSeparatorEntry()
{
    if (CTestSuiteLog* log = CAppState::TestSuiteLog())
        log->AddTestLog("-------", false, true);
}
