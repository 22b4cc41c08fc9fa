#pragma once
// The tester of the link retrain test: Retrain Link set on the port above the
// adapter's link (or above the link to the product's switch) retrains the
// link, which is back in L0; the trace shows the retraining. Findings are
// fail lines.
#include "fabrictests/pcietunnelling/IPcieTester.h"

class IPcieTesterCommon;
class PCIeAnalyzerServices;
class PCIeServices;

class LinkRetrainTester : public IPcieTester
{
public:
    LinkRetrainTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common);

    bool performTestForAdapter(const sv_wrapper& testName, bool upstream) override;

    // Written at the fixed place of Link Control, whatever the capability's position.
    bool performLinkRetrain(unsigned bus, unsigned device, unsigned function) const;
    bool performLinkRetrainForUpstream(unsigned deviceVendorId);

private:
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    IPcieTesterCommon* m_testerCommon;
};
