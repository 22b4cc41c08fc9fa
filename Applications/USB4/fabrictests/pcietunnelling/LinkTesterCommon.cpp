#include "fabrictests/pcietunnelling/LinkTesterCommon.h"

#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PcieLinkRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

namespace {

constexpr unsigned kLinkCapabilitiesDword = 3;

} // namespace

LinkTesterCommon::LinkTesterCommon(PCIeServices* services, PCIeAnalyzerServices* analyzerServices)
    : m_pcieServices(services), m_analyzerServices(analyzerServices)
{
}

bool LinkTesterCommon::verifyLinkRetrain()
{
    return m_pcieServices->getLTSSM() == PCIE_LTSSM_L0;
}

bool LinkTesterCommon::verifyL1State()
{
    return m_pcieServices->getLTSSM() == PCIE_LTSSM_L1;
}

unsigned LinkTesterCommon::getLinkCapabilitiesReg(unsigned bus, unsigned device, unsigned function)
{
    unsigned value = 0;
    getPCIeCapability(bus, device, function, kLinkCapabilitiesDword, &value);
    if (value != 0)
        return value;
    // A register that reads 0 cannot be told from one that cannot be read.
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("No access to capability register. BDF:%u.%u.%u", bus, device, function);
    log.Info("");
    return 0;
}

bool LinkTesterCommon::getPortInPcieTreeFromDeviceId(const PCIEPort& root, unsigned deviceVendorId, PCIEPort& found)
{
    if (m_pcieServices->getDeviceVendorID(root.bus, root.device, root.function) == deviceVendorId) {
        found = root;
        return true;
    }
    for (const PCIEPort& child : root.children)
        if (getPortInPcieTreeFromDeviceId(child, deviceVendorId, found))
            return true;
    return false;
}

bool LinkTesterCommon::runVSE(const sv_wrapper& scriptName, const sv_wrapper& checkName)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("Running %s check on trace.", checkName);
    log.Info("Running script on trace.");
    log.Info("");
    FlushOutput(true);
    return m_analyzerServices->runTest(scriptName, {CSafeString("hopID")}, {VT_I4}, {ScriptParameterValue(0)});
}

bool LinkTesterCommon::runVSEWithBackground(const sv_wrapper& scriptName, const sv_wrapper& checkName)
{
    runBackgroundVSE();
    return runVSE(scriptName, checkName);
}

bool LinkTesterCommon::runBackgroundVSE()
{
    return true;
}
