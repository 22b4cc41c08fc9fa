#pragma once
// The tester of the link disable test: Link Disable set on the port above the
// adapter's link (or, for the upstream side, above the link to the product's
// switch) takes the link down; cleared, the link is back in L0 at once; the
// trace shows it. Findings are fail lines.
#include "fabrictests/pcietunnelling/IPcieTester.h"

struct PCIEPort;
class IPcieTesterCommon;
class PCIeAnalyzerServices;
class PCIeServices;

class LinkDisableTester : public IPcieTester
{
public:
    LinkDisableTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common);

    bool performTestForAdapter(const sv_wrapper& testName, bool upstream) override;

    void performLinkDisable(unsigned bus, unsigned device, unsigned function);
    // True when Link Disable reads back clear.
    bool undoLinkDisable(unsigned bus, unsigned device, unsigned function);
    bool verifyLinkDown();
    // `actedOn`, when given, receives the port whose Link Disable was set.
    bool performLinkDisableForUpstream(unsigned deviceVendorId, PCIEPort* actedOn = nullptr);

private:
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    IPcieTesterCommon* m_testerCommon;
};
