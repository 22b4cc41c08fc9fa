#include "pcietunnelling/internal/UpstreamLinkAction.h"

#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"

#include <exception>

ActedOnLinkAdapter::ActedOnLinkAdapter(PCIeServices& services, bool upstream)
    : m_Services(services), m_UnderTest(services.getTestedAdapter()),
      m_Link(upstream ? services.getUpstreamLinkAdapter() : m_UnderTest)
{
    m_Services.setTestedAdapter(m_Link);
}

ActedOnLinkAdapter::~ActedOnLinkAdapter()
{
    m_Services.setTestedAdapter(m_UnderTest);
}

bool ActOnUpstreamLink(const UpstreamLinkAction& action, unsigned deviceVendorId,
                       const std::function<void(const PCIEPort& parent)>& act)
{
    try {
        PCIEPort upstream = PCIeServices::newPCIePort(0, 0, 0, nullptr);
        PCIEPort parent = PCIeServices::newPCIePort(0, 0, 0, nullptr);
        if (action.rescanBeforeSearch)
            PCIeServices::ScanForHardwareChanges();
        if (!PCIeServices::findPCIEUpstream(deviceVendorId, upstream) ||
            !PCIeServices::findPCIEPortParent(upstream, parent)) {
            CAppState::Log()->Error("%s", action.notFound);
            return false;
        }
        if (!action.rescanBeforeSearch)
            PCIeServices::ScanForHardwareChanges();
        act(parent);
        return true;
    } catch (const std::exception& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, action.failedWith, error.what());
    } catch (TEST_STATUS) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", action.failed);
    }
}
