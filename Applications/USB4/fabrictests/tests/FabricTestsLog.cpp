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
