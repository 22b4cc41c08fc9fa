#pragma once
// The one implementation of the shared PCIe checks, on the test's services
// and analyzer services (neither owned). It keeps no state: each check reads
// what PCIeServices has under test at the time of the call.
#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"

class PCIeAnalyzerServices;
class PCIeServices;

class LinkTesterCommon : public IPcieTesterCommon
{
public:
    LinkTesterCommon(PCIeServices* services, PCIeAnalyzerServices* analyzerServices);

    bool verifyLinkRetrain() override;
    bool verifyL1State() override;
    unsigned getLinkCapabilitiesReg(unsigned bus, unsigned device, unsigned function) override;
    bool getPortInPcieTreeFromDeviceId(const PCIEPort& root, unsigned deviceVendorId, PCIEPort& found) override;
    bool runVSE(const sv_wrapper& scriptName, const sv_wrapper& checkName) override;
    bool runVSEWithBackground(const sv_wrapper& scriptName, const sv_wrapper& checkName) override;
    // No background check script runs in this implementation: true.
    bool runBackgroundVSE() override;

private:
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
};
