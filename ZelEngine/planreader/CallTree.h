#pragma once
// CCallTree: runs one loaded suite once, under the execution lock that lets one process of the
// computer run a suite at a time, framed by the start-up banner and ended by the result word.

#include <QLockFile>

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

    // Set to make a normal run's result word "Aborted" whatever the verdict.
    static bool m_DoCancel;

private:
    void Banner() const;
    // False when another process holds the lock or the lock file cannot be made.
    bool AcquireLock();
    void ReleaseLock();

    TestSuiteState* m_TestSuiteState;
    bool m_Executed = false;
    QLockFile m_ExecuteLock;
};
