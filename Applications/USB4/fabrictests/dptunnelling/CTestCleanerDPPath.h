#pragma once
// The DP path clean-up of a chapter 10 test: built right after the fixture,
// destroyed before it; its destructor finishes the test again (tearing down
// what the fixture's flags say is still up) with user aborts paused, reports
// a failure and lets nothing out.
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

class DPTunneling;

class CTestCleanerDPPath
{
public:
    CTestCleanerDPPath(DPTunneling* fixture, sv_wrapper cleanupName) : m_fixture(fixture), m_name(cleanupName) {}
    ~CTestCleanerDPPath();
    CTestCleanerDPPath(const CTestCleanerDPPath&) = delete;
    CTestCleanerDPPath& operator=(const CTestCleanerDPPath&) = delete;

private:
    DPTunneling* m_fixture; // not owned; outlives the clean-up object
    CSafeString m_name;
};
