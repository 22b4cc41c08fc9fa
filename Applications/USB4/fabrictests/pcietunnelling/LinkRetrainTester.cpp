// Link retrain: Retrain Link on the port above a link retrains the link,
// which comes back to L0.
#include "fabrictests/pcietunnelling/LinkRetrainTester.h"

#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PcieLinkRegisters.h"
#include "fabrictests/setup/PCIeServices.h"
#include "pcietunnelling/internal/UpstreamLinkAction.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace {

// Retrain Link, bit 5 of Link Control.
constexpr unsigned kRetrainLink = 0x20;
constexpr auto kRetrainWait = std::chrono::seconds(2);

constexpr UpstreamLinkAction kRetrainUpstream{"Could not find upstream port to perform link retrain on.",
                                              "Error in performing link retrain for upstream:\n    %s",
                                              "Error in performing link retrain for upstream.", false};


} // namespace

LinkRetrainTester::LinkRetrainTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                                     IPcieTesterCommon* common)
    : m_pcieServices(services), m_analyzerServices(analyzerServices), m_testerCommon(common)
{
}

bool LinkRetrainTester::performLinkRetrain(unsigned bus, unsigned device, unsigned function) const
{
    return core::Core_WritePciConfig32(bus, device, function, PCIE_LINK_CONTROL_DWORD, kRetrainLink, kRetrainLink) != 0;
}

bool LinkRetrainTester::performLinkRetrainForUpstream(unsigned deviceVendorId)
{
    return ActOnUpstreamLink(kRetrainUpstream, deviceVendorId, [this](const PCIEPort& parent) {
        performLinkRetrain(parent.bus, parent.device, parent.function);
    });
}

bool LinkRetrainTester::performTestForAdapter(const sv_wrapper& testName, bool upstream)
{
    const PCIEPort& entry = *m_pcieServices->getEntryUnderTest();
    if (upstream) {
        if (!performLinkRetrainForUpstream(m_pcieServices->getDeviceVendorIDFromVIF()))
            return false;
    } else {
        performLinkRetrain(entry.bus, entry.device, entry.function);
    }
    const ActedOnLinkAdapter link(*m_pcieServices, upstream);
    const unsigned adapter = link.adapter();
    Clock::sleep_for(kRetrainWait);
    const bool traced = m_analyzerServices->stopAnalyzerAndInitTrace(CSafeString(testName));
    if (!m_testerCommon->verifyLinkRetrain()) {
        PcieLog().Fail("Failure in performing link retrain to LO in adapter 0x%08X.", adapter);
        return false;
    }
    if (!traced) {
        PcieLog().Abort("Failed to get trace from analyzer. PCIe Link Retrain was not verified.");
        FlushOutput(true);
        return false;
    }
    return m_testerCommon->runVSE("PCIeTunnelLinkRetrain.vse", "link retrain packet");
}
