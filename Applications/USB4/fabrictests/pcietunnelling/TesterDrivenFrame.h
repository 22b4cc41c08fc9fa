#pragma once
// The tester-driven tests of chapter 11 (11.005, 11.006, 11.007, 11.011,
// 11.012): each prepares its run (host re-initialisation, VIF gate, analyzer,
// set-up) in its own order, then hands the walk over the adapters under test
// to its tester and a performer, which ends the test in the logger. A test is
// a row of its differences.
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"

#include <memory>

class IPcieTester;
class IPcieTesterCommon;
class PCIeServices;

enum class TesterPreparation
{
    // Host re-initialisation, VIF gate, recording, set-up; the verdict the logger's.
    Standard,
    // Host re-initialisation, analyzer for its speed only, set-up, VIF gate.
    BeforeTheGate,
    // No host re-initialisation; the verdict the performer's.
    PerformerVerdict,
};

struct TesterDrivenTest
{
    const char* title;
    const char* shortName;
    const char* abortText;
    TesterPreparation preparation;
    // TestPerformer, which also tests the upstream side; else TestPerformerDownstream.
    bool testsUpstream;
    std::unique_ptr<IPcieTester> (*makeTester)(PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                                               IPcieTesterCommon* common);
};

// The entry's verdict.
bool RunTesterDrivenTest(const TesterDrivenTest& test, const PCIeTestArguments& args);

// A tester of the family built on the run's objects.
template <typename Tester>
std::unique_ptr<IPcieTester> MakePcieTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                                            IPcieTesterCommon* common)
{
    return std::make_unique<Tester>(services, analyzerServices, common);
}
