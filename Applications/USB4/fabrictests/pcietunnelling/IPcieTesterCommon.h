#pragma once
// The checks several PCIe testers share: the LTSSM of the adapter under test,
// a function's Link Capabilities register, a search of the host's PCIe tree by
// device and vendor ID, and verification scripts run on the analyzer trace.
#include "fabrictests/setup/PCIEPort.h"
#include "groundwork/SvWrapper.h"

class IPcieTesterCommon
{
public:
    virtual ~IPcieTesterCommon() = default;
    // The LTSSM reports L0.
    virtual bool verifyLinkRetrain() = 0;
    // The LTSSM reports L1.
    virtual bool verifyL1State() = 0;
    // Dword 3 of the function's PCI Express capability; 0 when it cannot be read.
    virtual unsigned getLinkCapabilitiesReg(unsigned bus, unsigned device, unsigned function) = 0;
    // Depth first, a port before its children; `found` untouched when nothing matches.
    virtual bool getPortInPcieTreeFromDeviceId(const PCIEPort& root, unsigned deviceVendorId, PCIEPort& found) = 0;
    virtual bool runVSE(const sv_wrapper& scriptName, const sv_wrapper& checkName) = 0;
    virtual bool runVSEWithBackground(const sv_wrapper& scriptName, const sv_wrapper& checkName) = 0;
    virtual bool runBackgroundVSE() = 0;
};
