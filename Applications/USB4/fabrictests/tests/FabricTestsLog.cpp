#include "FabricTestsLog.h"

#include "OperatorAnsweredPrompts.h"
#include "conformkit/state/AppState.h"

#include <iostream>

LoggedTest::LoggedTest()
{
    m_State.SetVerbosity(Detailed);
    benchtest::InstallOperatorAnsweredPrompts();
}

LoggedTest::~LoggedTest()
{
    if (HasFailure())
        for (const std::string& line : Lines())
            std::cout << "  log: " << line << '\n';
}

std::string LoggedTest::Failures() const
{
    std::string failures;
    for (const benchtest::CapturedEntry& entry : m_State.Entries())
        if ((entry.status & (TEST_STATUS_FAIL | TEST_STATUS_ABORT)) != 0)
            failures += entry.text + "\n";
    return failures;
}
