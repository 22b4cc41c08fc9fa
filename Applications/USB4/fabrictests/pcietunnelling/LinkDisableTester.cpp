// Link disable: Link Disable on the port above a link takes the link down
// (the adapter's LTSSM reports Disabled), and clearing it brings the link
// back to L0.
#include "fabrictests/pcietunnelling/LinkDisableTester.h"

#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PcieLinkRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"
#include "pcietunnelling/internal/UpstreamLinkAction.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace {

// Link Control is dword 4 of the PCI Express capability; Link Disable its bit 4.
constexpr unsigned kLinkControlCapabilityDword = 4;
constexpr unsigned kLinkDisable = 0x10;
constexpr auto kLinkDownWait = std::chrono::seconds(10);

constexpr UpstreamLinkAction kDisableUpstream{"Could not find upstream port to perform link disable on.",
                                              "Error in performing link disable for upstream:\n    %s.",
                                              "Error in performing link disable for upstream.", true};


} // namespace

LinkDisableTester::LinkDisableTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                                     IPcieTesterCommon* common)
    : m_pcieServices(services), m_analyzerServices(analyzerServices), m_testerCommon(common)
{
}

void LinkDisableTester::performLinkDisable(unsigned bus, unsigned device, unsigned function)
{
    setCapabilityFromPCIeConfigSpace(bus, device, function, PCI_EXPRESS_CAPABILITY_ID, kLinkControlCapabilityDword,
                                     false, kLinkDisable, kLinkDisable);
}

bool LinkDisableTester::undoLinkDisable(unsigned bus, unsigned device, unsigned function)
{
    setCapabilityFromPCIeConfigSpace(bus, device, function, PCI_EXPRESS_CAPABILITY_ID, kLinkControlCapabilityDword,
                                     false, 0, kLinkDisable);
    unsigned control = 0;
    getPCIeCapability(bus, device, function, kLinkControlCapabilityDword, &control);
    return (control & kLinkDisable) == 0;
}

bool LinkDisableTester::verifyLinkDown()
{
    return m_pcieServices->getLTSSM() == PCIE_LTSSM_DISABLED;
}

bool LinkDisableTester::performLinkDisableForUpstream(unsigned deviceVendorId, PCIEPort* actedOn)
{
    return ActOnUpstreamLink(kDisableUpstream, deviceVendorId, [&](const PCIEPort& parent) {
        performLinkDisable(parent.bus, parent.device, parent.function);
        if (actedOn != nullptr)
            *actedOn = parent;
    });
}

bool LinkDisableTester::performTestForAdapter(const sv_wrapper& testName, bool upstream)
{
    // The port whose Link Disable is set and cleared again: the entry under test, or for the
    // upstream side the port above the product's switch.
    PCIEPort port = *m_pcieServices->getEntryUnderTest();
    PcieLog().Info("Perform Link Disable...");
    PCIeServices::ScanForHardwareChanges();
    if (upstream) {
        if (!performLinkDisableForUpstream(m_pcieServices->getDeviceVendorIDFromVIF(), &port))
            return false;
    } else {
        performLinkDisable(port.bus, port.device, port.function);
    }
    const ActedOnLinkAdapter link(*m_pcieServices, upstream);
    const unsigned adapter = link.adapter();
    const unsigned bus = port.bus;
    const unsigned device = port.device;
    const unsigned function = port.function;
    PcieLog().Info("Wait 10 seconds...");
    FlushOutput(true);
    Clock::sleep_for(kLinkDownWait);
    PCIeServices::ScanForHardwareChanges();
    const bool down = verifyLinkDown();
    const bool traced = m_analyzerServices->stopAnalyzerAndInitTrace(CSafeString(testName));
    PCIeServices::ScanForHardwareChanges();
    if (!down) {
        PcieLog().Fail("Error in performing link disable in adapter 0x%08X.", adapter);
        return false;
    }
    if (!undoLinkDisable(bus, device, function)) {
        PcieLog().Fail("Error in undoing link disable in adapter 0x%08X.", adapter);
        return false;
    }
    if (!m_testerCommon->verifyLinkRetrain()) {
        PcieLog().Fail("Error in performing link retrain to LO in adapter 0x%08X.", adapter);
        return false;
    }
    if (!traced) {
        PcieLog().Abort("Failed to get trace from analyzer. Link Disable packets were not verified.");
        FlushOutput(true);
        return false;
    }
    return m_testerCommon->runVSE("PCIeTunnelLinkDisable.vse", "link disabled packet");
}
