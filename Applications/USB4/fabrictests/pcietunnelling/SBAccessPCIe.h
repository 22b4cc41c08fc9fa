#pragma once
// The sideband access of the PCIe tests: an SBAccess on one adapter of a
// router that also keeps the test's PCIe services (not owned).
#include "fabrictests/core/SBAccess.h"

class PCIeServices;

class SBAccessPCIe : public SBAccess
{
public:
    SBAccessPCIe(PCIeServices* services, RouteString& route, unsigned char adapter);
    ~SBAccessPCIe() override;

    PCIeServices* services() const { return m_pcieServices; }

private:
    PCIeServices* m_pcieServices;
};
