#pragma once
// CCallTree: runs one loaded suite once, under the execution lock that lets one process of the
// computer run a suite at a time, framed by the start-up banner and ended by the result word.

#include <QLockFile>

#include <functional>

#include "groundwork/TestStatus.h"

class TestSuiteState;

class CCallTree
{
public:
    explicit CCallTree(TestSuiteState* state);
    ~CCallTree();
    CCallTree(const CCallTree&) = delete;
    CCallTree& operator=(const CCallTree&) = delete;

    TEST_STATUS CallTree();
    TEST_STATUS TestRunCleanup(TEST_STATUS status);

    // Runs once the suite has ended, before its result is shown: there the front end writes the
    // summary and the report, so that nothing the operator does at the closing prompt changes
    // them. Gives whether the report was written. Not called when the run broke off with an
    // exception other than the user's abort: the front end reports that failure first.
    void WhenSuiteEnds(std::function<bool()> writeReport) { m_WriteReport = std::move(writeReport); }

    // Set to make a normal run's result word "Aborted" whatever the verdict.
    static bool m_DoCancel;

private:
    void Banner() const;
    // False when another process holds the lock or the lock file cannot be made.
    bool AcquireLock();
    void ReleaseLock();
    TEST_STATUS Cleanup(TEST_STATUS status, bool reportNow);

    TestSuiteState* m_TestSuiteState;
    bool m_Executed = false;
    QLockFile m_ExecuteLock;
    std::function<bool()> m_WriteReport;
};
