#pragma once
// Takes a time-synchronisation test's analyzer and TMU down however the test
// ends: its capture saved under the test's short number and the analyzer
// closed, and TMU switched off when an exception left a cycle open. A
// requested user abort waits until it is done; it reports its own failures
// and lets nothing out.
#include "groundwork/SafeString.h"

#include <utility>

class TimeSync;

class CTestCleanerTMUTest
{
public:
    CTestCleanerTMUTest(TimeSync* timeSync, CSafeString testName)
        : m_timeSync(timeSync), m_testName(std::move(testName))
    {
    }
    ~CTestCleanerTMUTest();
    CTestCleanerTMUTest(const CTestCleanerTMUTest&) = delete;
    CTestCleanerTMUTest& operator=(const CTestCleanerTMUTest&) = delete;

    // Not owned.
    TimeSync* m_timeSync;
    // "TD 7.001" and the like.
    CSafeString m_testName;
};
