#pragma once
// The performers of the chapter 11 tests: run one tester over every adapter
// under test, each with a fresh PCIe tunnel and TMU between its routers, log
// a verdict line per adapter and end the test in the logger. TestPerformer
// also tests the router's upstream side once, on the first adapter (not on
// set-up 0); TestPerformerDownstream tests the adapters only. The three
// pointers are not owned.
#include "fabrictests/setup/SetupAdapter.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

class IPcieTester;
class PCIeAnalyzerServices;
class PCIeServices;
struct PerformerKind;

class ITestPerformer
{
public:
    virtual ~ITestPerformer() = default;
    // The logger's verdict of the whole test.
    virtual bool runTest(const sv_wrapper& testName, SetupAdapter::TargetLinkSpeed speed) = 0;
};

class TestPerformer : public ITestPerformer
{
public:
    TestPerformer(IPcieTester* tester, PCIeServices* services, PCIeAnalyzerServices* analyzerServices);
    bool runTest(const sv_wrapper& testName, SetupAdapter::TargetLinkSpeed speed) override;
    // The last adapter's result; false for an empty list.
    bool performTest(const CSafeString& testName, SetupAdapter::TargetLinkSpeed speed);

protected:
    TestPerformer(IPcieTester* tester, PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                  const PerformerKind& kind);

private:
    IPcieTester* m_tester;
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    const PerformerKind& m_kind;
};

// The entry under test is looked up once the path is up, and a path still up
// is torn down by the performer itself.
class TestPerformerDownstream : public TestPerformer
{
public:
    TestPerformerDownstream(IPcieTester* tester, PCIeServices* services, PCIeAnalyzerServices* analyzerServices);
};
