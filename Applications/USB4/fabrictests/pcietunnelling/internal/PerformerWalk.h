#pragma once
// What the two performers share: the walk over the adapters under test, told
// by how they differ, and the frame of the whole test around it.
#include "fabrictests/setup/SetupAdapter.h"
#include "groundwork/SafeString.h"

#include <functional>

class IPcieTester;
class PCIeAnalyzerServices;
class PCIeServices;

struct PerformerKind
{
    bool testsUpstream;
    // The entry under test is looked up again only once the path is up.
    bool entryAfterPath;
    // A path that is still up is torn down by the performer itself, without the abort pause.
    bool tearsDownItself;
};

bool PerformOverAdapters(const PerformerKind& kind, IPcieTester& tester, PCIeServices& services,
                         PCIeAnalyzerServices& analyzerServices, const CSafeString& testName,
                         SetupAdapter::TargetLinkSpeed speed);
// Performs on the recording the test entry started, releases the analyzer, and ends the test in the logger.
bool RunPerformedTest(PCIeAnalyzerServices& analyzerServices, const std::function<bool()>& perform);
