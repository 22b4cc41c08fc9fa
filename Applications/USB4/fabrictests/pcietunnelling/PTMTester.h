#pragma once
// The tester of the Precision Time Measurement test: the port of the host's
// PCIe tree that stands for the product (the entry under test on a host, the
// VIF's switch below it otherwise) has a PTM capability of version 1, a switch
// port both PTM roles, the router acts as parameter generator; PTM enabled
// over the tree below it shows PTM traffic in the trace.
#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/setup/PCIEPort.h"

#include <cstdint>

class IPcieTesterCommon;
class PCIeAnalyzerServices;
class PCIeServices;

class PTMTester : public IPcieTester
{
public:
    PTMTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common);

    // The upstream side has no PTM test: true at once.
    bool performTestForAdapter(const sv_wrapper& testName, bool upstream) override;

    bool verifyPTMStructure(const PCIEPort& port);
    // Every port of the tree gets PTM Enable; any port's failure fails the walk.
    bool enablePTMForPcieTree(const PCIEPort& port);
    bool enablePTM(unsigned bus, unsigned device, unsigned function);
    // Throws the bare status 0x40000000 when dword 0 of the PCI Express capability reads 0.
    unsigned getPcieCapabilityRegister(unsigned bus, unsigned device, unsigned function);
    unsigned getPortType(unsigned bus, unsigned device, unsigned function);
    bool verifyPTMCapabilityExists(unsigned bus, unsigned device, unsigned function);
    bool verifyPTMCapabilityVersion(unsigned bus, unsigned device, unsigned function);
    bool verifySwitchPTMRoles(unsigned bus, unsigned device, unsigned function);
    bool verifyActAsParamGenerator(unsigned bus, unsigned device, unsigned function);

private:
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    IPcieTesterCommon* m_testerCommon;
    // The device and vendor ID of the port under examination, for the messages.
    std::uint32_t m_deviceId = 0;
    std::uint32_t m_ptmCapabilityId;
};
