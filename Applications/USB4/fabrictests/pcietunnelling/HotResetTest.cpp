// TD 11.004: a hot reset of a tunnelled PCIe link behaves as for any PCIe
// link: while the port above it holds its secondary bus in reset nothing
// below answers, afterwards the switch port below has memory space and bus
// master disabled again, and configuration space answers once the port's
// header is written back.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"

#include <vector>

namespace {

// A hot reset of the tunnelled link resets the ports below as the PCIe definitions say.
constexpr auto REQ_HOT_RESET = static_cast<EUSB4_Assertions>(2696);
constexpr auto kHotResetStepWait = std::chrono::seconds(1);

// The entry's header written back after the reset, in this order.
struct HeaderRestore
{
    unsigned dword;
    std::uint32_t mask;
};
constexpr HeaderRestore kHeaderRestores[] = {
    {PCI_INTERRUPT_DWORD, 0xFF},     // interrupt line
    {PCI_BAR1_DWORD, 0xFFFFFFFF},    // base address register 1
    {PCI_BAR0_DWORD, 0xFFFFFFFF},    // base address register 0
    {PCI_CACHE_LINE_DWORD, 0xFF},    // cache line size
    {PCI_COMMAND_DWORD, 0xFFFF},     // Command
};

void FailHotReset(TEST_STATUS& status)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_RESET);
    status = TEST_STATUS_FAIL;
}

// The switch port below the reset: the first switch upstream port on the buses below the entry.
// (The first of the whole tree may be one above the entry, which the reset does not reach.)
PCIEPort FindPortBelowReset(const PCIEPort& entry, PCIeServices& services)
{
    PCIEPort upstream = PCIeServices::newPCIePort(0, 0, 0, nullptr);
    PCIeServices::ScanForHardwareChanges();
    (void)services.getDeviceVendorID(entry.bus, entry.device, entry.function);
    PCIeServices::ScanForHardwareChanges();
    const bool found = PCIeServices::findFirstPCIEUpstream(upstream, &entry);
    PCIeServices::ScanForHardwareChanges();
    if (!found)
        PcieLog().Error("Could not find upstream port to perform Hot Reset on.");
    PcieLog().Info("");
    // The host router's switch ID as given matches no whole identity dword: the record keeps what was found above.
    const std::uint32_t hostSwitchId = PCIeServices::getRouterPCIEDeviceID(CSafeString(PCIE_HOST_ROUTE));
    PcieLog().Info("Initiate SBR on PCIe Upstream Port");
    PCIeServices::ScanForHardwareChanges();
    (void)PCIeServices::findPCIEDownstream(hostSwitchId, upstream, nullptr);
    Clock::sleep_for(kHotResetStepWait);
    return upstream;
}

// Dword 0 of the product's own function, once its header is back: the host interface of a host
// under test, the port below the reset where the product sits below the tunnel, else the entry
// (a hub's downstream port). The test computer's host interface is never the product's below a host.
unsigned ReadProductIdentity(SETUP_TYPE type, const PCIEPort& entry, const PCIEPort& belowReset)
{
    if (isHostDFPSetupType(type)) {
        unsigned value = 0;
        HALReadPCIHostInterface(PCI_IDENTITY_DWORD, &value);
        return value;
    }
    // A function the operating system no longer lists reads nothing: no more than all ones.
    unsigned value = PCI_NO_FUNCTION;
    const PCIEPort& product = isUFPSetupType(type) ? belowReset : entry;
    core::Core_ReadPciConfig32(product.bus, product.device, product.function, PCI_IDENTITY_DWORD, &value);
    return value;
}

void HotResetSequence(PCIeServices& services, const PCIEPort& entry, TEST_STATUS& status)
{
    const PCIEPort upstream = FindPortBelowReset(entry, services);
    PcieLog().Info("");
    PcieLog().Info("Configuring DLL MSI to prevent OS intervention");
    (void)core::Core_WritePciConfig32(entry.bus, entry.device, entry.function, PCIE_SLOT_CONTROL_DWORD, 0,
                                      PCIE_SLOT_DLL_STATE_CHANGED_ENABLE);
    PCIeServices::enterSecondaryBusReset(entry);

    PcieLog().Info("");
    PcieLog().Info("Verify no access to PCIe configuration space");
    unsigned value = 0;
    core::Core_ReadPciConfig32(upstream.bus, upstream.device, upstream.function, PCI_IDENTITY_DWORD, &value);
    if (value == PCI_NO_FUNCTION) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "No access to PCIe config space verified.");
        PcieLog().Info("");
    } else {
        PcieLog().Info("");
        PcieLog().Info("Unexpected value:0x%08X in response to PCIe access, expected:0xFFFFFFFF", value);
        FailHotReset(status);
    }

    PcieLog().Info("");
    PcieLog().Info("Exit SBR on the downstream port");
    PCIeServices::exitSecondaryBusReset(entry);
    PCIeServices::ScanForHardwareChanges();

    PcieLog().Info("");
    PcieLog().Info("Verify reset in Command register");
    core::Core_ReadPciConfig32(upstream.bus, upstream.device, upstream.function, PCI_COMMAND_DWORD, &value);
    Clock::sleep_for(kHotResetStepWait);
    PCIeServices::ScanForHardwareChanges();
    if ((value & PCI_COMMAND_MEMORY_AND_MASTER) == 0) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Secondary bus reset verified.");
        PcieLog().Info("");
    } else {
        PcieLog().Info("");
        PcieLog().Info("Unexpected value: 0x%08X in Command register bits 2,3, expected: 0", value);
        FailHotReset(status);
    }

    PcieLog().Info("");
    PcieLog().Info("Recover end point header values...");
    for (const HeaderRestore& restore : kHeaderRestores) {
        (void)core::Core_WritePciConfig32(entry.bus, entry.device, entry.function, restore.dword,
                                          entry.header[restore.dword], restore.mask);
        Clock::sleep_for(kHotResetStepWait);
    }

    PcieLog().Info("");
    PcieLog().Info("Verify access to PCIe configuration space");
    value = ReadProductIdentity(services.getSetup(), entry, upstream);
    if (value != PCI_NO_FUNCTION) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "PCIe config space access verified.");
        PcieLog().Info("");
    } else {
        PcieLog().Info("");
        PcieLog().Info("PCIe access value:0x%08X unexpected", value);
        FailHotReset(status);
    }
}

void RunHotReset(const PCIeTestArguments& args, PCIeServices& services, TestAnalyzer& analyzer, TEST_STATUS& status)
{
    const SetupAdapter::TargetLinkSpeed speed = AnalyzerSpeedOnly(analyzer, args.noAnalyzer);
    testInit(args.segment);
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args), true))
        return;
    // Only that the VIF names the router of its upstream facing port.
    if (isUFPSetupType(args.type))
        (void)getVIFUFPNumericValue(GivenVif(args.vif), "vif:USB4_Router_Index");
    services.initSetup(speed, FIRST_SETUP);
    status = TEST_STATUS_PASS;
    const std::vector<std::uint8_t> adapters = *services.getAdaptersUnderTest();
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        BeginAdapterPass(services, adapters[i], i == 0, speed);
        CPCIeTMUCleaner tmuGuard;
        CPCIePathCleaner pathGuard;
        SetUpGuardedTunnel(services, tmuGuard, pathGuard);
        HotResetSequence(services, FindEntryUnderTest(services, false), status);
    }
}

} // namespace

extern "C" bool TD_11_004_HotResetTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                       std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    const PCIeTestArguments args = ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, args.vif);
    OwnTestAnalyzer analyzer;
    StartPCIeTest("TD 11.004 Hot Reset Test");
    TEST_STATUS status = TEST_STATUS_PASS;
    RunReportingFailures("Test aborted.", [&] { RunHotReset(args, services, analyzer.analyzer(), status); });
    return PcieLog().StopTest(status);
}
