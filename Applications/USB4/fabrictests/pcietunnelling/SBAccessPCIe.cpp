#include "fabrictests/pcietunnelling/SBAccessPCIe.h"

SBAccessPCIe::SBAccessPCIe(PCIeServices* services, RouteString& route, unsigned char adapter)
    : SBAccess(route, adapter), m_pcieServices(services)
{
}

SBAccessPCIe::~SBAccessPCIe() = default;
