#pragma once

#include "conformkit/startup/TestSuiteFilters.h"

// What an application initialisation function hands back: its test-suite filters.
// The application state keeps only a pointer; the function that made it owns it.
class ZelCustomConfiguration
{
public:
    ZelCustomConfiguration(bool addDefaultFilter, basic_sv_wrapper<char> defaultLabel)
        : m_Filters(addDefaultFilter, defaultLabel)
    {
    }
    virtual ~ZelCustomConfiguration() = default;

    CTestSuiteFilters& TestSuiteFilters() { return m_Filters; }
    const CTestSuiteFilters& TestSuiteFilters() const { return m_Filters; }

private:
    CTestSuiteFilters m_Filters;
};
