#pragma once
// A chapter 11 tester: knows how to test the one PCIe adapter that the test's
// PCIeServices has under test. A performer calls it for each adapter, with
// `upstream` true when it asks for the test of the router's upstream side.
#include "groundwork/SvWrapper.h"

class IPcieTester
{
public:
    virtual ~IPcieTester() = default;
    // True when the adapter passed.
    virtual bool performTestForAdapter(const sv_wrapper& testName, bool upstream) = 0;
};
