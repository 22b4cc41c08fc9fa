// TD 11.001: a product that tunnels PCIe shows the structure its kind needs
// behind each adapter under test: a host an internal switch (its downstream
// ports) or root ports, a hub its switch, a device its switch or an endpoint,
// each with the device and vendor ID its VIF declares.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/PCIeScopeGuards.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/VIFPCIeLookups.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"

#include <chrono>
#include <memory>

namespace {

// A USB4 host that tunnels PCIe incorporates an internal PCIe switch or connects to a root complex via root ports.
constexpr auto REQ_HOST_SWITCH_OR_ROOT_PORTS = static_cast<EUSB4_Assertions>(2628);
// A USB4 hub contains an internal PCIe switch.
constexpr auto REQ_HUB_SWITCH = static_cast<EUSB4_Assertions>(2630);
// A USB4 device that tunnels PCIe contains an internal PCIe switch or endpoint.
constexpr auto REQ_DEVICE_SWITCH_OR_ENDPOINT = static_cast<EUSB4_Assertions>(2632);

constexpr const char* kTestName = "TD 11.001 Router Structure Test";
constexpr const char* kTraceName = "TD 11.001";
constexpr auto kLinkSettleTime = std::chrono::seconds(15);
constexpr unsigned kStructureIdentityDword = 0;
constexpr std::uint32_t kStructureNoFunction = 0xFFFFFFFF;

// What the searches found behind any adapter; once set, a flag stays set.
enum FoundStructure : unsigned
{
    FOUND_DOWNSTREAM_PORT = 1u << 0,
    FOUND_UPSTREAM_PORT = 1u << 1,
    FOUND_ENDPOINT = 1u << 2,
    FOUND_ROOT_PORT = 1u << 3,
};

// The verdict of one class of set-up: it passes with any of the accepted structures.
struct StructureVerdict
{
    bool (*applies)(SETUP_TYPE);
    unsigned accepted;
    const char* verified;
    bool verifiedEmptyAfter;
    const char* notFound;
    TEST_STATUS notFoundStatus;
    bool notFoundFramed;
    EUSB4_Assertions requirement;
};

bool AnyOtherSetup(SETUP_TYPE) { return true; }

constexpr StructureVerdict kVerdicts[] = {
    {&isDeviceUFPSetupType, FOUND_ENDPOINT | FOUND_UPSTREAM_PORT, "PCIe switch or an endpoint Verified.", false,
     "Did not find PCIe switch or an endpoint that matched VID-PID in VIF.", TEST_STATUS_ERROR, false,
     REQ_DEVICE_SWITCH_OR_ENDPOINT},
    {&isHubUFPSetupType, FOUND_UPSTREAM_PORT, "PCIe switch Verified.", true,
     "Did not find PCIe switch or an endpoint that matched VID-PID in VIF.", TEST_STATUS_FAIL, false, REQ_HUB_SWITCH},
    {&AnyOtherSetup, FOUND_DOWNSTREAM_PORT | FOUND_ROOT_PORT, "PCIe switch or root port verified.", true,
     "Did not find PCIe switch or root port that matched VID-PID in VIF.", TEST_STATUS_FAIL, true,
     REQ_HOST_SWITCH_OR_ROOT_PORTS},
};


// What the VIF declares of the product's PCIe structure.
struct DeclaredStructure
{
    std::uint32_t switchId = 0;
    bool endpointExpected = false;
    std::uint32_t endpointId = 0;
};

void LogFound(const char* what, std::uint16_t segment, const PCIEPort& port, std::uint32_t id)
{
    PcieLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, what, unsigned(segment), unsigned(port.bus),
                unsigned(port.device), unsigned(port.function), id);
}

// The searches behind the adapter under test; the flags of what they found.
unsigned SearchStructure(SETUP_TYPE type, const DeclaredStructure& declared, std::uint16_t segment)
{
    const bool hostDfp = isHostDFPSetupType(type);
    const bool switchIdValid = declared.switchId != 0;
    unsigned found = 0;
    PCIEPort port = PCIeServices::newPCIePort(0, 0, 0, nullptr);
    // A hub at its downstream-facing port shows its switch the same way.
    if (switchIdValid && (hostDfp || isHubDFPSetupType(type)) &&
        PCIeServices::findPCIEDownstream(declared.switchId, port, nullptr)) {
        LogFound("Found PCIe downstream port at %u-%u.%u.%u (0x%0X)", segment, port, declared.switchId);
        PcieLog().Info("");
        found |= FOUND_DOWNSTREAM_PORT;
    }
    if (switchIdValid && isUFPSetupType(type) && PCIeServices::findPCIEUpstream(declared.switchId, port)) {
        LogFound("Found PCIe upstream port at %u-%u.%u.%u (0x%0X)", segment, port, declared.switchId);
        PcieLog().Info("");
        found |= FOUND_UPSTREAM_PORT;
    }
    if (declared.endpointExpected && !hostDfp && PCIeServices::findPCIEEndPoint(declared.endpointId, port)) {
        LogFound("Found PCIe endpoint at %u-%u.%u.%u (0x%0X)", segment, port, declared.endpointId);
        PcieLog().Info("");
        found |= FOUND_ENDPOINT;
    }
    if (hostDfp && PCIeServices::findPCIERootPort(declared.switchId, port)) {
        PcieLog().Info("");
        LogFound("Found PCIe root port at %u-%u.%u.%u (0x%0X)", segment, port, declared.switchId);
        PcieLog().Info("");
        found |= FOUND_ROOT_PORT;
    }
    return found;
}

// One adapter's turn: tunnel up, the structure behind it looked for, tunnel down.
unsigned VerifyAdapter(PCIeServices& services, const DeclaredStructure& declared, SetupAdapter::TargetLinkSpeed speed,
                       std::uint8_t adapter, bool first, std::uint16_t segment)
{
    services.setTestedAdapter(adapter);
    PcieLog().Info("\nStarting verification for adapter number %u...", unsigned(adapter));
    if (!first)
        services.initSetup(speed, REPEATED_SETUP);
    CPCIeTMUCleaner tmuGuard;
    CPCIePathCleaner pathGuard;
    SetUpGuardedTunnel(services, tmuGuard, pathGuard);
    PcieLog().Info("Wait 15 seconds...");
    FlushOutput(true);
    Clock::sleep_for(kLinkSettleTime);

    services.updateEntryUnderTest();
    const PCIEPort entry = *services.getEntryUnderTest();
    PCIeServices::ScanForHardwareChanges();
    unsigned identity = 0;
    core::Core_ReadPciConfig32(entry.bus, entry.device, entry.function, kStructureIdentityDword, &identity);
    if (identity == kStructureNoFunction) {
        PcieLog().Info("");
        PcieLog().Warning("PCIe Access Failed, S-BDF: %u.%u.%u.%u.", unsigned(segment), unsigned(entry.bus),
                      unsigned(entry.device), unsigned(entry.function));
        return 0;
    }
    return SearchStructure(services.getSetup(), declared, segment);
}

// The verdict of the set-up's class; false when the structure was not found.
bool JudgeStructure(SETUP_TYPE type, unsigned found)
{
    for (const StructureVerdict& verdict : kVerdicts) {
        if (!verdict.applies(type))
            continue;
        if ((found & verdict.accepted) != 0) {
            PcieLog().Info("");
            PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "%s", verdict.verified);
            if (verdict.verifiedEmptyAfter)
                PcieLog().Info("");
            return true;
        }
        if (verdict.notFoundFramed)
            PcieLog().Info("");
        PcieLog().Write(verdict.notFoundStatus, "%s", verdict.notFound);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, verdict.requirement);
        if (verdict.notFoundFramed)
            PcieLog().Info("");
        return false;
    }
    return true;
}

// Steps 4 to 11; false when the structure check failed.
bool RunStructureTest(const PCIeTestArguments& args, PCIeServices& services, PCIeAnalyzerServices& analyzer,
                      IPcieTesterCommon& common, bool& ended)
{
    testInit(args.segment);
    CVendorInfoFile& vif = GivenVif(args.vif);
    std::uint16_t supported = 0;
    DeclaredStructure declared;
    getVIFPCIeVars(vif, args.portIndex, args.routerIndex, supported, declared.switchId);
    if (!PassesPCIeGate(args, supported, true)) {
        ended = true;
        return true;
    }
    if (!isHostDFPSetupType(args.type)) {
        std::uint16_t endpoints = 0;
        std::uint16_t endpointNumber = 0;
        std::uint16_t classCode = 0;
        getVIFPCIeEP(vif, args.routerIndex, endpoints, endpointNumber, declared.endpointId, classCode);
        declared.endpointExpected = endpoints != 0;
        if (declared.endpointExpected && declared.endpointId == 0)
            PcieLog().Fail("VIF Router Index %u PCIe EP number %u incorrect Device ID/Vendor ID 0x%08X",
                       unsigned(args.routerIndex), unsigned(endpointNumber), declared.endpointId);
    }
    const SetupAdapter::TargetLinkSpeed speed = StartRecording(analyzer, args.noAnalyzer);
    services.initSetup(speed, FIRST_SETUP);
    const std::vector<std::uint8_t> adapters = *services.getAdaptersUnderTest();
    unsigned found = 0;
    for (std::size_t i = 0; i < adapters.size(); ++i)
        found |= VerifyAdapter(services, declared, speed, adapters[i], i == 0, args.segment);
    if (!args.noAnalyzer)
        RunBackgroundCheck(analyzer, common, kTraceName);
    return JudgeStructure(args.type, found);
}

} // namespace

extern "C" bool TD_11_001_RouterStructureTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                              std::uint64_t portIndex, std::uint64_t routerIndex,
                                              std::uint64_t noAnalyzer)
{
    const PCIeTestArguments args =
        ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer);
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    PCIeServices services(args.type, vif);
    PCIeAnalyzerServices analyzer;
    const auto common = std::make_unique<LinkTesterCommon>(&services, &analyzer);
    StartPCIeTest(kTestName);
    bool passed = true;
    bool ended = false;
    RunReportingFailures("Test aborted.",
                         [&] { passed = RunStructureTest(args, services, analyzer, *common, ended); });
    ZelLogger& log = PcieLog();
    if (ended)
        return log.StopTest(TEST_STATUS_PASS);
    return log.StopTest(passed ? TEST_STATUS_PASS : TEST_STATUS_FAIL);
}
