#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"

#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/UserAbort.h"

#include <exception>

namespace {


// Runs one undo step; what it throws is reported as the test's abort, never passed on.
template <typename Undo>
void UndoReporting(Undo&& undo) noexcept
{
    try {
        try {
            undo();
        } catch (TEST_STATUS status) {
            Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
        } catch (const std::exception& error) {
            Usb4Helper()->PrintStdExceptionMessage(error, true);
        }
    } catch (...) {
        // A report that itself fails (no helper) ends here.
    }
}

} // namespace

CPCIeTMUCleaner::~CPCIeTMUCleaner()
{
    UserAbortPauseScope pause;
    if (m_interval == 0)
        return;
    UndoReporting([this] { m_pcieServices->setTMU(false, 0); });
    m_interval = 0;
}

CPCIePathCleaner::~CPCIePathCleaner()
{
    UserAbortPauseScope pause;
    if (!m_armed)
        return;
    // A teardown that throws is reported as the TMU guard reports: nothing leaves a destructor.
    UndoReporting([this] { m_pcieServices->tearDownSetup(m_ports); });
    m_armed = false;
}

void EnableGuardedTMU(PCIeServices& services, CPCIeTMUCleaner& tmuGuard)
{
    tmuGuard.m_pcieServices = &services;
    services.setTMU(true, PCIE_TIME_SYNC_INTERVAL);
    tmuGuard.m_enabled = true;
    tmuGuard.m_interval = PCIE_TIME_SYNC_INTERVAL;
}

void SetUpGuardedPath(PCIeServices& services, CPCIePathCleaner& pathGuard)
{
    pathGuard.m_pcieServices = &services;
    services.setupPath();
    pathGuard.m_armed = true;
}

void SetUpGuardedTunnel(PCIeServices& services, CPCIeTMUCleaner& tmuGuard, CPCIePathCleaner& pathGuard)
{
    EnableGuardedTMU(services, tmuGuard);
    SetUpGuardedPath(services, pathGuard);
}
