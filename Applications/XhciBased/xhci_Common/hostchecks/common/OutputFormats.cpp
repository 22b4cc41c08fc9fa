#include "hostchecks/common/OutputFormats.h"

#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"

void AddReportMeta(const char* key, const std::string& value)
{
    if (CTestSuiteLog* report = CAppState::TestSuiteLog())
        report->AddMeta(key, value);
}
