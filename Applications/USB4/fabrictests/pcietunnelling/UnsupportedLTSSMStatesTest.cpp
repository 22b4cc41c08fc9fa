// TD 11.003: a tunnelled PCIe link has no L0s and no L1 PM Substates, so no
// root or switch port a product's tunnel brings to the host declares ASPM L0s
// support or carries the L1 PM Substates capability.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/procedures/VIFLookups.h"

namespace {

// The LTSSM of a tunnelled link excludes L0s and L1 PM Substates.
constexpr auto REQ_NO_L0S_NOR_L1_SUBSTATES = static_cast<EUSB4_Assertions>(2700);
// Link Capabilities: ASPM Support for L0s.
constexpr std::uint32_t kAspmL0sSupport = 1u << 10;
constexpr unsigned kL1PmSubstatesId = 0x1E;

bool DeviceUfpTunnels(const PCIeTestArguments& args)
{
    if (args.type != AN_DEV_UFP1 || getVIFUFPNumericValue(GivenVif(args.vif), "vif:USB4_PCIe_Tunneling_Supported") != 0)
        return true;
    PcieLog().Info("Device UFP does not support PCIe tunneling.  Exiting test.\n");
    return false;
}

void AnnounceLtssmStates(const PCIeServices&)
{
    PcieLog().Info("Verify L0 is not supported in ASPM field in Link Capabilities and");
    PcieLog().Info("Verify L1 PM sub-states capability does not exist on PCIe port.");
    PcieLog().Info("");
}

// One of the two findings: the pass line, or the failure lines and the requirement.
bool JudgeLtssmFinding(const CheckedPort& port, bool found, const char* unexpected, const char* verified)
{
    if (!found) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), verified, port.bus, port.device, port.function);
        PcieLog().Info("");
        return true;
    }
    PcieLog().Info(unexpected);
    PcieLog().Info(PCIE_BDF_PORT_TYPE_LINE, port.bus, port.device, port.function, port.portType);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_NO_L0S_NOR_L1_SUBSTATES);
    PcieLog().Info("");
    return false;
}

PortCheckResult CheckLtssmStates(const CheckedPort& port, const PCIeServices&)
{
    unsigned capabilities = 0;
    getPCIeCapability(port.bus, port.device, port.function, PCIE_LINK_CAPABILITIES_INDEX, &capabilities);
    if (capabilities == 0)
        return PortCheckResult::NoAccess;
    const bool noL0s = JudgeLtssmFinding(port, (capabilities & kAspmL0sSupport) != 0,
                                         "Unexpected L0 support was found",
                                         "PCIe port L0 not supported, verified, BDF:%u.%u.%u");
    const bool noSubstates =
        JudgeLtssmFinding(port, isPCIeCapabilityExist(port.bus, port.device, port.function, kL1PmSubstatesId, true),
                          "Unexpected L1 PM substates capability was found",
                          "PCIe port L1 PM substates capability doesn't exist, verified, BDF:%u.%u.%u");
    return noL0s && noSubstates ? PortCheckResult::Passed : PortCheckResult::Failed;
}

constexpr AdapterLoopTest kUnsupportedLtssmStatesTest{"TD 11.003 UnSupported LTSSM States Test",
                                                      "TD 11.003",
                                                      "Test aborted due to error.",
                                                      RecordingStart::AfterGate,
                                                      BackgroundCheckPlace::AfterLoop,
                                                      TEST_STATUS_WARNING,
                                                      TEST_STATUS_PASS,
                                                      true,
                                                      &DeviceUfpTunnels,
                                                      &AnnounceLtssmStates,
                                                      &CheckLtssmStates};

} // namespace

extern "C" bool TD_11_003_UnsupportedLTSSMStatesTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                     std::uint64_t segment, std::uint64_t portIndex,
                                                     std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunAdapterLoopTest(kUnsupportedLtssmStatesTest,
                              ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
