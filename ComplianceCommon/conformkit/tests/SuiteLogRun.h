#pragma once
// Drives the logger the way the engine's function node does, for one suite log.
#include <chrono>
#include <functional>
#include <memory>

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"

namespace conformtest {

struct SuiteRun {
    explicit SuiteRun(char const* suiteName = "Link Layer", bool hasTestFunctions = true)
        : log(std::make_unique<CTestSuiteLog>(suiteName, "UnitRuns", "", hasTestFunctions))
    {
        log->SetSuiteName(suiteName);
        CAppState::TestSuiteLog(log.get());
        CAppState::Log()->InitTestSuite();
        log->SuiteStartTime();
    }
    ~SuiteRun()
    {
        if (CAppState::AppStateSet())
            CAppState::TestSuiteLog(nullptr);
    }

    // One library function call: begin, body, mark returned, end. Returns EndFunction's verdict.
    bool Call(char const* name, bool actualTest, std::function<void(ZelLogger&)> const& body, bool returns = true)
    {
        ZelLogger& logger = *CAppState::Log();
        log->AddTestLog(name, actualTest, false);
        logger.BeginFunction();
        CAppState::CurrentTestLog()->StartTime(std::chrono::system_clock::now());
        body(logger);
        if (returns)
            CAppState::CurrentTestLog()->m_FunctionReturned = true;
        return logger.EndFunction();
    }

    // A pass/fail test that starts and stops itself, like an exported test function.
    bool Test(char const* name, std::function<void(ZelLogger&)> const& body, bool returns = true)
    {
        return Call(
            name, true,
            [&](ZelLogger& logger) {
                logger.StartTest(name);
                body(logger);
                if (returns)
                    logger.StopTest(logger.TestStatus());
            },
            returns);
    }

    CTestLog const& Last() const { return log->TestLogs().back(); }

    std::unique_ptr<CTestSuiteLog> log;
};

} // namespace conformtest
