#include "fabrictests/pcietunnelling/TestPerformers.h"

#include "pcietunnelling/internal/PerformerWalk.h"

namespace {

constexpr PerformerKind kWithUpstream{true, false, false};
constexpr PerformerKind kDownstreamOnly{false, true, true};

} // namespace

TestPerformer::TestPerformer(IPcieTester* tester, PCIeServices* services, PCIeAnalyzerServices* analyzerServices)
    : TestPerformer(tester, services, analyzerServices, kWithUpstream)
{
}

TestPerformer::TestPerformer(IPcieTester* tester, PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                             const PerformerKind& kind)
    : m_tester(tester), m_pcieServices(services), m_analyzerServices(analyzerServices), m_kind(kind)
{
}

bool TestPerformer::runTest(const sv_wrapper& testName, SetupAdapter::TargetLinkSpeed speed)
{
    const CSafeString name(testName);
    return RunPerformedTest(*m_analyzerServices, [&] { return performTest(name, speed); });
}

bool TestPerformer::performTest(const CSafeString& testName, SetupAdapter::TargetLinkSpeed speed)
{
    return PerformOverAdapters(m_kind, *m_tester, *m_pcieServices, *m_analyzerServices, testName, speed);
}

TestPerformerDownstream::TestPerformerDownstream(IPcieTester* tester, PCIeServices* services,
                                                 PCIeAnalyzerServices* analyzerServices)
    : TestPerformer(tester, services, analyzerServices, kDownstreamOnly)
{
}
