#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"

#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"

#include <memory>
#include <vector>

namespace {

constexpr auto kAfterPathWait = std::chrono::seconds(15);

struct AdapterLoopRun
{
    const AdapterLoopTest& test;
    const PCIeTestArguments& args;
    PCIeServices& services;
    PCIeAnalyzerServices& analyzer;
    IPcieTesterCommon& common;
    SetupAdapter::TargetLinkSpeed speed = SetupAdapter::TARGET_SPEED_MAX_GEN;
    TEST_STATUS status = TEST_STATUS_PASS;
    bool switchPortFound = false;
};

// What became of one adapter's port: no root or switch port there, a register that read 0, or checked.
enum class PortOutcome
{
    NoSwitch,
    NoAccess,
    Checked,
};

void WriteNoAccess(const AdapterLoopTest& test, const CheckedPort& port)
{
    const bool framed = test.noAccessStatus == TEST_STATUS_PASS;
    if (framed)
        PcieLog().Info("");
    PcieLog().Write(test.noAccessStatus, "No access to capability register.BDF:%u.%u.%u DeviceID:0x%08X", port.bus,
                    port.device, port.function, port.identity);
    if (framed)
        PcieLog().Info("");
}

// The product's own port behind the adapter under test. Where the set-up tests a downstream-facing
// port the entry is that port, above the tunnel. Where it tests an upstream-facing one the entry is
// the link partner's port above the tunnel, and the product's port is the far end of that link:
// device 0, function 0 of the entry's secondary bus.
PCIEPort ProductPortOf(const PCIeServices& services, const PCIEPort& entry)
{
    if (!isUFPSetupType(services.getSetup()))
        return entry;
    const unsigned buses = readPciConfigDword(entry.bus, entry.device, entry.function, PCI_BUS_NUMBERS_DWORD);
    // An entry that no longer answers is reported as itself.
    if (buses == PCI_NO_FUNCTION)
        return entry;
    PCIEPort below;
    below.bus = static_cast<std::uint8_t>((buses >> PCI_SECONDARY_BUS_SHIFT) & PCI_BUS_NUMBER_MASK);
    return below;
}

// Steps 8.1 to 8.5 for the product's port.
PortOutcome CheckProductPort(AdapterLoopRun& run, const PCIEPort& product)
{
    CheckedPort port{product.bus, product.device, product.function, 0, 0};
    PCIeServices::ScanForHardwareChanges();
    // A function the operating system does not list reads as one that does not answer.
    port.identity = readPciConfigDword(port.bus, port.device, port.function, PCI_IDENTITY_DWORD);
    if (port.identity == PCI_NO_FUNCTION) {
        PcieLog().Info("");
        PcieLog().Write(run.test.accessFailedStatus, "PCIe Access Failed, BDF: %u.%u.%u.", port.bus, port.device,
                        port.function);
        return PortOutcome::NoSwitch;
    }
    unsigned express = 0;
    getPCIeCapability(port.bus, port.device, port.function, 0, &express);
    if (express == 0) {
        WriteNoAccess(run.test, port);
        return PortOutcome::NoAccess;
    }
    port.portType = PcieDevicePortType(express);
    if (!IsRootOrSwitchPort(port.portType))
        return PortOutcome::NoSwitch;
    const PortCheckResult result = run.test.check(port, run.services);
    run.switchPortFound = true;
    if (result == PortCheckResult::NoAccess) {
        WriteNoAccess(run.test, port);
        return PortOutcome::NoAccess;
    }
    if (result == PortCheckResult::Failed && run.test.failureSetsStatus)
        run.status = TEST_STATUS_FAIL;
    return PortOutcome::Checked;
}

// One adapter's pass: tunnel and TMU up, the port behind it checked, both undone by the guards.
void VisitAdapter(AdapterLoopRun& run, std::uint8_t adapter, bool first)
{
    const bool tracePerAdapter = run.test.background == BackgroundCheckPlace::PerAdapter && !run.args.noAnalyzer;
    // The previous adapter's background check stopped the recording.
    BeginAdapterPass(run.services, adapter, first, run.speed, tracePerAdapter ? &run.analyzer : nullptr);
    CPCIeTMUCleaner tmuGuard;
    CPCIePathCleaner pathGuard;
    SetUpGuardedTunnel(run.services, tmuGuard, pathGuard);
    const PCIEPort entry = FindEntryUnderTest(run.services, true);
    run.test.announce(run.services);
    const PortOutcome outcome = CheckProductPort(run, ProductPortOf(run.services, entry));
    if (outcome == PortOutcome::NoAccess)
        return;
    if (outcome == PortOutcome::NoSwitch) {
        PcieLog().Info("");
        PcieLog().Warning("No Up/Down stream PCIe switch found for adapter number %u", unsigned(adapter));
        if (!tracePerAdapter)
            PcieLog().Info("");
    }
    if (tracePerAdapter)
        RunBackgroundCheck(run.analyzer, run.common, run.test.shortName);
}

// From the host's re-initialisation to the end of the test.
void RunAdapterLoop(AdapterLoopRun& run)
{
    const AdapterLoopTest& test = run.test;
    testInit(run.args.segment);
    if (test.recording == RecordingStart::BeforeVif)
        run.speed = StartRecording(run.analyzer, run.args.noAnalyzer);
    const std::uint16_t supported = ReadVifPCIeSupport(run.args);
    if (test.recording == RecordingStart::BeforeGate)
        run.speed = StartRecording(run.analyzer, run.args.noAnalyzer);
    if (!PassesPCIeGate(run.args, supported, true))
        return;
    if (test.recording == RecordingStart::AfterGate)
        run.speed = StartRecording(run.analyzer, run.args.noAnalyzer);
    if (test.condition != nullptr && !test.condition(run.args))
        return;
    run.services.initSetup(run.speed, FIRST_SETUP);
    const std::vector<std::uint8_t> adapters = *run.services.getAdaptersUnderTest();
    for (std::size_t i = 0; i < adapters.size(); ++i)
        VisitAdapter(run, adapters[i], i == 0);
    if (test.background == BackgroundCheckPlace::AfterLoop && !run.args.noAnalyzer)
        RunBackgroundCheck(run.analyzer, run.common, test.shortName);
    if (!run.switchPortFound)
        PcieLog().Fail("No Up/Down PCIe switch found.");
}

} // namespace

void BeginAdapterPass(PCIeServices& services, std::uint8_t adapter, bool first, SetupAdapter::TargetLinkSpeed speed,
                      PCIeAnalyzerServices* analyzer)
{
    services.setTestedAdapter(adapter);
    PcieLog().Info("");
    PcieLog().Info("Starting verification for adapter number %u...", unsigned(adapter));
    PcieLog().Info("");
    if (first)
        return;
    if (analyzer != nullptr)
        analyzer->startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, false);
    services.initSetup(speed, REPEATED_SETUP);
}

PCIEPort FindEntryUnderTest(PCIeServices& services, bool spaced)
{
    WaitLogged(kAfterPathWait);
    services.updateEntryUnderTest();
    const PCIEPort entry = *services.getEntryUnderTest();
    PcieLog().Info("");
    PcieLog().Info("Found PCIe entry, BDF: %u.%u.%u, PCIe DeviceVendorID: 0x%08X.", unsigned(entry.bus),
                   unsigned(entry.device), unsigned(entry.function), entry.header[PCI_IDENTITY_DWORD]);
    if (spaced)
        PcieLog().Info("");
    return entry;
}

bool RunAdapterLoopTest(const AdapterLoopTest& test, const PCIeTestArguments& args)
{
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, args.vif);
    PCIeAnalyzerServices analyzer;
    auto common = std::make_unique<LinkTesterCommon>(&services, &analyzer);
    AdapterLoopRun run{test, args, services, analyzer, *common};
    RunReportingFailures(test.abortText, [&] {
        StartPCIeTest(test.title);
        RunAdapterLoop(run);
    });
    common.reset();
    return PcieLog().StopTest(test.failureSetsStatus ? run.status : TEST_STATUS_PASS);
}
