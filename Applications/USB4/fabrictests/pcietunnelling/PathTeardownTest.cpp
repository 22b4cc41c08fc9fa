// TD 11.020: when the link under a PCIe tunnel is unplugged, the router stops
// the path: its PCIe adapter shows Path Enable cleared, and at an upstream
// facing port RST held until a path is set up again, after which the
// adapter's port is back in L0; at a downstream facing port the port goes to
// Detect at once and back to L0 with a new path after the replug.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/AdapterLoopFrame.h"
#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PciConfigRegisters.h"
#include "fabrictests/pcietunnelling/PcieLinkRegisters.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/pci/PciCore.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"

#include <vector>

namespace {

// A router clears Path Enable of a PCIe adapter whose link went away.
constexpr auto REQ_PATH_ENABLE_CLEARED = static_cast<EUSB4_Assertions>(2732);
// Its internal PCIe port is held in reset until a path is set up again, then trains to L0.
constexpr auto REQ_PORT_RESET_AND_STATE = static_cast<EUSB4_Assertions>(2733);

// ADP_PCIE_CS_0.
constexpr unsigned kPathEnableShift = 31;
constexpr unsigned kLtssmShift = 25;
constexpr std::uint32_t kLtssmMask = 0xF;
constexpr unsigned kRstShift = 19;

constexpr std::uint32_t kPcieLtssmDetect = 0;
constexpr auto kHostTearDownWait = std::chrono::seconds(1);
constexpr std::uint32_t kOperatorTakesItsTime = 0xFFFFFFFF;

constexpr const char* kPartDivider = "=================";

// The adapter under test and where its ADP_PCIE_CS_0 lies.
struct AdapterRegister
{
    CSafeString route;
    std::uint8_t adapter;
    unsigned short capability;

    std::uint32_t read() const
    {
        unsigned value = 0;
        HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, "PORT", capability, &value, PASSIVE_PROCESS,
                                               EXERCISER_NO_DELAY);
        return value;
    }
};

unsigned PathEnableOf(std::uint32_t cs0) { return cs0 >> kPathEnableShift; }
unsigned RstOf(std::uint32_t cs0) { return (cs0 >> kRstShift) & 1; }
unsigned LtssmOf(std::uint32_t cs0) { return (cs0 >> kLtssmShift) & kLtssmMask; }

void ShowOperatorPrompt(const char* text)
{
    CAppState::UserInput()->ShowInfo(EUIMode::Modal, kOperatorTakesItsTime, text, true, "OK", EUIEmphasis::None,
                                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    CAppState::UserInput()->CloseUserInput(false);
}

void promptUserToDisconnect()
{
    PcieLog().Info("");
    PcieLog().Info("Prompt user to disconnect USB4 device.");
    ShowOperatorPrompt("Disconnect device from PUT and press OK.");
    HALClearAndAckRxRing();
    FlushOutput(true);
}

void promptUserToReconnect(PCIeServices& services, SetupAdapter::TargetLinkSpeed speed)
{
    PcieLog().Info("");
    PcieLog().Info("Prompt user to reconnect USB4 device.");
    ShowOperatorPrompt("Reconnect USB4 device to same port and press OK.");
    services.initSetup(speed, FIRST_SETUP);
}

void Announce(const char* part)
{
    PcieLog().Info(kPartDivider);
    PcieLog().Info(part);
    PcieLog().Info(kPartDivider);
    PcieLog().Info("");
}

void JudgeRst(const AdapterRegister& at, std::uint32_t cs0, unsigned expected)
{
    const unsigned rst = RstOf(cs0);
    PcieLog().Info("");
    if (rst == expected) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                        "Verified ADP_PCIE_CS_0 RST bit for %s port %u verified to be %u", at.route,
                        unsigned(at.adapter), rst);
    } else {
        PcieLog().Error(expected == 1 ? "ADP_PCIE_CS_0 RST for %s port %u value %u is not as expected(1)"
                                      : "ADP_PCIE_CS_0 RST for %s port %u value %u is not as expected(0)",
                        at.route, unsigned(at.adapter), rst);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PORT_RESET_AND_STATE);
    }
    PcieLog().Info("");
}

// The LTSSM state against the one expected; Part 1 writes a mismatch as
// information, Part 2 as an error with the form of its own.
void JudgeLtssm(const AdapterRegister& at, std::uint32_t cs0, std::uint32_t expected, bool part2)
{
    const unsigned state = LtssmOf(cs0);
    if (state == expected) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "LTSSM %s state verified for %s port %u",
                        PCIE_LTSSM_String(expected), at.route, unsigned(at.adapter));
        return;
    }
    if (part2)
        PcieLog().Error("LTSSM state for %s port %u:  %s(%u) is not %s(%u)", at.route, unsigned(at.adapter),
                        PCIE_LTSSM_String(state), state, PCIE_LTSSM_String(expected), unsigned(expected));
    else
        PcieLog().Info("LTSSM state for %s port %u %s(%u) is not %s(%u)", at.route, unsigned(at.adapter),
                       PCIE_LTSSM_String(state), state, PCIE_LTSSM_String(expected), unsigned(expected));
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PORT_RESET_AND_STATE);
}

void PassPathEnable(const AdapterRegister& at)
{
    PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified ADP_PCIE_CS_0 Path Enable for %s port %u = %u",
                    at.route, unsigned(at.adapter), 0u);
}

// Part 1: the router under test at its upstream facing port.
void TestUfpTeardown(PCIeServices& services, CPCIePathCleaner& pathGuard, const AdapterRegister& at,
                     SetupAdapter::TargetLinkSpeed speed)
{
    Announce("Part 1 - UFP Test");
    promptUserToDisconnect();
    pathGuard.m_ports = TEARDOWN_DOWNSTREAM_END;
    PcieLog().Info("Tearing down Host Router PCIe paths");
    services.tearDownSetup(TEARDOWN_DOWNSTREAM_END);
    Clock::sleep_for(kHostTearDownWait);
    promptUserToReconnect(services, speed);
    pathGuard.m_ports = TEARDOWN_BOTH_ENDS;

    std::uint32_t cs0 = at.read();
    PcieLog().Info("%s adapter %u ADP_PCIE_CS_0 = 0x%08X", at.route, unsigned(at.adapter), cs0);
    PcieLog().Info("");
    if (PathEnableOf(cs0) == 0) {
        PassPathEnable(at);
    } else {
        PcieLog().Fail("ADP_PCIE_CS_0 Path Enable for %s port %u value %u is not as expected(0)", at.route,
                       unsigned(at.adapter), PathEnableOf(cs0));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PATH_ENABLE_CLEARED);
    }
    JudgeRst(at, cs0, 1);

    services.setupPath();
    FlushOutput(true);
    PCIeServices::ScanForHardwareChanges();
    cs0 = at.read();
    JudgeRst(at, cs0, 0);
    JudgeLtssm(at, cs0, PCIE_LTSSM_L0, false);
    PcieLog().Info("");
}

// Part 2: the router under test at its downstream facing port.
void TestDfpTeardown(PCIeServices& services, CPCIePathCleaner& pathGuard, const AdapterRegister& at,
                     SetupAdapter::TargetLinkSpeed speed)
{
    Announce("Part 2 - DFP Test");
    promptUserToDisconnect();
    pathGuard.m_ports = TEARDOWN_DOWNSTREAM_END;
    PcieLog().Info("%s adapter %u ADP_PCIE_CS_0 = 0x%08X", at.route, unsigned(at.adapter), at.read());
    PcieLog().Info("Verifying DFP Path Enable bit is 0.");
    std::uint32_t cs0 = at.read();
    PcieLog().Info("");
    if (PathEnableOf(cs0) == 0) {
        PassPathEnable(at);
    } else {
        PcieLog().Error("Path Enable bit value %u is not as expected(0)", PathEnableOf(cs0));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PATH_ENABLE_CLEARED);
    }
    PcieLog().Info("");
    FlushOutput(true);
    JudgeLtssm(at, cs0, kPcieLtssmDetect, true);
    PcieLog().Info("");
    FlushOutput(true);

    PcieLog().Info("Tearing down DFP Router PCIe paths");
    services.tearDownSetup(TEARDOWN_DOWNSTREAM_END);
    FlushOutput(true);
    HALClearAndAckRxRing();
    promptUserToReconnect(services, speed);
    FlushOutput(true);
    pathGuard.m_ports = TEARDOWN_BOTH_ENDS;

    services.setupPath();
    FlushOutput(true);
    PCIeServices::ScanForHardwareChanges();
    cs0 = at.read();
    PcieLog().Info("");
    JudgeLtssm(at, cs0, PCIE_LTSSM_L0, true);
    PcieLog().Info("");
    FlushOutput(true);
}

void TestAdapterTeardown(PCIeServices& services, std::uint8_t adapter, bool first, SetupAdapter::TargetLinkSpeed speed)
{
    BeginAdapterPass(services, adapter, first, speed);
    CPCIeTMUCleaner tmuGuard;
    CPCIePathCleaner pathGuard;
    EnableGuardedTMU(services, tmuGuard);
    const CSafeString route = services.getTopologyId();
    const AdapterRegister at{route, adapter, getPcieAdapterCapability(route, adapter)};
    SetUpGuardedPath(services, pathGuard);
    services.updateEntryUnderTest();
    // ASPM off on the entry under test, so that an idle link stays in L0.
    const PCIEPort entry = *services.getEntryUnderTest();
    PcieLog().Info("%s ASPM L1 ...", "Disabling");
    (void)core::Core_WritePciConfig32(entry.bus, entry.device, entry.function, PCIE_LINK_CONTROL_DWORD, 0,
                                      PCIE_LINK_CONTROL_ASPM);
    if (isUFPSetupType(services.getSetup()))
        TestUfpTeardown(services, pathGuard, at, speed);
    else
        TestDfpTeardown(services, pathGuard, at, speed);
}

void RunPathTeardown(const PCIeTestArguments& args, PCIeServices& services, PCIeAnalyzerServices& analyzer,
                     IPcieTesterCommon& common)
{
    StartPCIeTest("TD 11.020 Path Teardown Test");
    testInit(args.segment);
    const SetupAdapter::TargetLinkSpeed speed = StartRecording(analyzer, args.noAnalyzer);
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args), false))
        return;
    services.initSetup(speed, FIRST_SETUP);
    std::vector<std::uint8_t> adapters;
    std::vector<std::uint8_t> downAdapters;
    PCIeServices::getPCIeAdaptersForTest(args.type, services.getTopologyId(), &adapters, &downAdapters);
    for (std::size_t i = 0; i < adapters.size(); ++i)
        TestAdapterTeardown(services, adapters[i], i == 0, speed);
    if (!args.noAnalyzer)
        RunBackgroundCheck(analyzer, common, "TD 11.020");
}

} // namespace

extern "C" bool TD_11_020_PathTeardownTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                           std::uint64_t portIndex, std::uint64_t routerIndex,
                                           std::uint64_t noAnalyzer)
{
    const PCIeTestArguments args = ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, args.vif);
    PCIeAnalyzerServices analyzer;
    LinkTesterCommon common(&services, &analyzer);
    RunReportingFailures("Test aborted due to error.", [&] { RunPathTeardown(args, services, analyzer, common); });
    ZelLogger& log = PcieLog();
    return log.StopTest(log.TestStatus());
}
