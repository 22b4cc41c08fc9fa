// TD 6.101: enumerated by hand as a connection manager does it, the router
// under test reports a valid USB4 Version, sets Router Ready once its topology
// ID is valid and, a device router, Configuration Ready once Configuration
// Valid is set; a USB4 2.0 router announces each with ROP_CMPLT.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include <array>
#include <vector>

namespace td6_101 {

constexpr auto REQ_USB4_VERSION = static_cast<EUSB4_Assertions>(1137);          // 8.2.1.1.8
constexpr auto REQ_ROUTER_READY_POLLED = static_cast<EUSB4_Assertions>(905);    // 6.7.12
constexpr auto REQ_CONFIGURATION_READY_POLLED = static_cast<EUSB4_Assertions>(908); // 6.7.15
constexpr auto REQ_ROUTER_READY_READ = static_cast<EUSB4_Assertions>(909);      // 6.7.16
constexpr auto REQ_ROUTER_READY_NOTIFIED = static_cast<EUSB4_Assertions>(910);  // 6.7.17
constexpr auto REQ_CONFIGURATION_READY_READ = static_cast<EUSB4_Assertions>(911);     // 6.7.18
constexpr auto REQ_CONFIGURATION_READY_NOTIFIED = static_cast<EUSB4_Assertions>(912); // 6.7.19

constexpr std::uint8_t kUsb4Version1 = 0x20;
constexpr std::uint8_t kUsb4Version2 = 0x40;
constexpr std::uint8_t kCmVersion1 = 0x10;
constexpr std::uint8_t kCmVersion2 = 0x20;
constexpr std::uint32_t kUpstreamMask = 0x00003F00;  // ROUTER_CS_1
constexpr unsigned kUpstreamShift = 8;
constexpr std::uint32_t kDepthMask = 0x00700000;     // ROUTER_CS_1 bits 22:20
constexpr unsigned kDepthShift = 20;
constexpr std::uint32_t kTopologyHighMask = 0x00FFFFFF; // ROUTER_CS_3
constexpr std::uint32_t kTopologyValid = 0x80000000;
constexpr std::uint32_t kCmVersionMask = 0x0000FF00; // ROUTER_CS_4 bits 15:8
constexpr unsigned kCmVersionShift = 8;
constexpr unsigned kUsb4VersionShift = 24;           // ROUTER_CS_4 bits 31:24
constexpr std::uint32_t kPcieTunnelingOn = 1u << 24; // ROUTER_CS_5
constexpr std::uint32_t kUsb3TunnelingOn = 1u << 25;
constexpr std::uint32_t kConfigurationValid = 1u << 31;
constexpr std::uint32_t kTbt3NotSupported = 1u << 1; // ROUTER_CS_6
constexpr std::uint32_t kRouterReady = 1u << 24;
constexpr std::uint32_t kConfigurationReady = 1u << 25;
constexpr unsigned short kRouterCs4 = 4;
constexpr unsigned short kRouterCs5 = 5;
constexpr unsigned short kRouterCs6 = 6;
constexpr unsigned short kAdpCs4 = 4;
constexpr std::uint32_t kLock = 0x80000000;
constexpr unsigned char kFirstDwords = 5;
constexpr std::int64_t kReadyDeadlineMs = 5000;
constexpr unsigned long kRopCmpltWaitMs = 50;
constexpr std::uint8_t kRopRouterReady = 0x01;
constexpr std::uint8_t kRopConfigurationReady = 0x02;

std::uint32_t ReadRouterDword(const CSafeString& rut, unsigned short dword)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", dword, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

void SetRouterBit(const CSafeString& rut, std::uint32_t bit)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(rut.get(), 0, "DEVICE", kRouterCs5, bit, bit, false);
}

// Polls ROUTER_CS_6 without pause until the bit is set or 5000 ms have passed.
void PollReadyBit(const CSafeString& rut, std::uint32_t bit, const char* name, EUSB4_Assertions requirement)
{
    const std::int64_t deadline = CUSB4Helper::NowMs() + kReadyDeadlineMs;
    for (;;) {
        const std::int64_t now = CUSB4Helper::NowMs();
        const bool set = (ReadRouterDword(rut, kRouterCs6) & bit) != 0;
        if (set && now <= deadline) {
            LogPass("Verified that UUT set the %s bit to %ub.", name, 1u);
            return;
        }
        if (now > deadline) {
            LogRequirementFailure(requirement, "UUT did not set %s bit to 1 after %u ms. (%s = %ub)", name,
                                  unsigned(kReadyDeadlineMs), name, set ? 1u : 0u);
            return;
        }
    }
}

// The ROP_CMPLT that announces a ready bit, then the bit itself.
void NotifiedReadyBit(const CSafeString& rut, std::uint8_t eventInfo, std::uint32_t bit, const char* name,
                      EUSB4_Assertions notified, EUSB4_Assertions read)
{
    ConfigLog().Info("Verifying that UUT sends a Notification Packet with Event Code = ROP_CMPLT and the Event Info field "
                     "set to %02xh...",
                     unsigned(eventInfo));
    unsigned char info = 0;
    const EUSB4EventCode code =
        HALReadErrorPacket(ROP_CMPLT, kRopCmpltWaitMs, nullptr, nullptr, &info, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    if (code == ROP_CMPLT && info == eventInfo)
        LogPass("Verified that UUT sent a %s Notification Packet with Event Info set to %02xh within 50ms.",
                CUSB4Helper::EventCodeStr(ROP_CMPLT), unsigned(info));
    else
        LogRequirementFailure(notified,
                              "UUT did not send a Notification Packet ROP_CMPLT with Event Info set to %02xh within 50ms: %s",
                              unsigned(eventInfo), CUSB4Helper::EventCodeDescription(code, NOT_RESPONSE_TO_REQUEST, info));
    if ((ReadRouterDword(rut, kRouterCs6) & bit) != 0)
        LogPass("Verified that UUT set the %s bit to %ub.", name, 1u);
    else
        LogRequirementFailure(read, "Router did not set %s bit to 1b (Got %ub).", name, 0u);
    FlushOutput(true);
}

void ResetAndFind(const AnalyzerFrame& frame, CSafeString& rut, CSafeString& partner)
{
    resetRUT(frame.setupType, frame.setupType == AN_HOST_DFP1 ? DONT_RESET_HOST_PORTS : RESET_HOST_PORTS);
    enumerateSetup(frame.setupType, rut, partner, DONT_ENUMERATE_RUT,
                   frame.setupType == AN_DEV_UFP1 ? ENUMERATE_COMPLIANT : DONT_ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
}

void EnumerateByHand(const AnalyzerFrame& frame, const CSafeString& rut, const CSafeString& partner, std::uint8_t version,
                     std::uint8_t cmVersion)
{
    ConfigLog().Info("");
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 1 - Enumerate The UUT...");
    if (frame.setupType != AN_HOST_DFP1) {
        const std::uint8_t port = ConnectionManager::getConnectedRouterPort(partner, false, 1, EXERCISER_NO_DELAY, nullptr);
        ConfigLog().Info("Unlocking Adapter %u on %s...", unsigned(port), partner);
        HALWriteDwordWithMaskToUSB4ConfigSpace(partner.get(), port, "PORT", kAdpCs4, 0, kLock, false);
    }
    ConfigLog().Info("Reading DW0 through DW4 on the UUT...");
    std::array<std::uint32_t, kFirstDwords> dwords{};
    HALReadRegistersFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", 0, kFirstDwords, dwords.data(),
                                               sizeof dwords, false);
    const unsigned upstream = (dwords[1] & kUpstreamMask) >> kUpstreamShift;
    ConfigLog().Info("Upstream Adapter: %u", upstream);
    const std::uint32_t cs6 = ReadRouterDword(rut, kRouterCs6);

    const RouteString route(rut.get());
    const unsigned long topology = route.ToRegister(true);
    const unsigned depth = route.RouterDepth();
    dwords[4] = (dwords[4] & ~kCmVersionMask) | (std::uint32_t(cmVersion) << kCmVersionShift);
    dwords[2] = static_cast<std::uint32_t>(topology);
    dwords[3] = (dwords[3] & ~kTopologyHighMask) | (static_cast<std::uint32_t>(topology >> 32) & kTopologyHighMask) |
                kTopologyValid;
    dwords[1] = (dwords[1] & ~kDepthMask) | ((depth << kDepthShift) & kDepthMask);
    ConfigLog().Info("\nWriting to the following fields:\nConnection Manager USB4 Version: %02xh\nTopology ID: "
                     "%016llxh\nDepth: %u\nUpstream Adapter: %u\nValid = 1b",
                     unsigned(cmVersion), static_cast<unsigned long long>(topology), depth, upstream);
    HALWriteRegistersToUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", 0, kFirstDwords, dwords.data(), sizeof dwords, false);

    if (version != kUsb4Version2 || (cs6 & kTbt3NotSupported) != 0) {
        ConfigLog().Info("Polling the Router Ready bit until it is set to 1b...");
        PollReadyBit(rut, kRouterReady, "Router Ready", REQ_ROUTER_READY_POLLED);
    } else {
        NotifiedReadyBit(rut, kRopRouterReady, kRouterReady, "Router Ready", REQ_ROUTER_READY_NOTIFIED,
                         REQ_ROUTER_READY_READ);
    }
    ConfigLog().Info("");
}

void ConfigurationReady(const CSafeString& rut, std::uint8_t version)
{
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 2 - Configuration Ready...");
    if (isTunnelingProtocolSupported(rut.get(), ADAPTER_TYPE_PCIE_UP) ||
        isTunnelingProtocolSupported(rut.get(), ADAPTER_TYPE_PCIE_DOWN)) {
        ConfigLog().Info("UUT supports PCIe Tunneling. Setting PTO bit to 1b...");
        SetRouterBit(rut, kPcieTunnelingOn);
    }
    bool usb3 = false;
    for (const EUSB4AdapterType type : {ADAPTER_TYPE_USB3_GEN_X_UP, ADAPTER_TYPE_USB3_GEN_X_DOWN,
                                        ADAPTER_TYPE_USB3_GEN_T_UP, ADAPTER_TYPE_USB3_GEN_T_DOWN})
        usb3 = usb3 || isTunnelingProtocolSupported(rut.get(), type);
    if (usb3) {
        ConfigLog().Info("UUT supports USB3 Tunneling. Setting UTO bit to 1b...");
        SetRouterBit(rut, kUsb3TunnelingOn);
    }
    ConfigLog().Info("Setting the Configuration Valid bit to 1b...");
    SetRouterBit(rut, kConfigurationValid);
    if (version == kUsb4Version2) {
        NotifiedReadyBit(rut, kRopConfigurationReady, kConfigurationReady, "Configuration Ready",
                         REQ_CONFIGURATION_READY_NOTIFIED, REQ_CONFIGURATION_READY_READ);
    } else {
        ConfigLog().Info("Polling the Configuration Ready bit until it is set to 1b...");
        PollReadyBit(rut, kConfigurationReady, "Configuration Ready", REQ_CONFIGURATION_READY_POLLED);
    }
}

void RunRouterEnumerationTest(AnalyzerFrame& frame)
{
    if (frame.usage == ANALYZER_BETWEEN_UNITS)
        ConfigLog().Info("Starting Analyzer.");
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, false);
    ConfigLog().Info("");
    testInit(0);
    CSafeString rut;
    CSafeString partner;
    ResetAndFind(frame, rut, partner);
    const auto version = static_cast<std::uint8_t>(ReadRouterDword(rut, kRouterCs4) >> kUsb4VersionShift);
    ConfigLog().Info("\nUSB4 Router Version: %02xh (USB4 Version = %s)", unsigned(version),
                     version == kUsb4Version1   ? "Ver 1.0"
                     : version == kUsb4Version2 ? "Ver 2.0"
                                                : "N/A");
    if (version == kUsb4Version1 || version == kUsb4Version2)
        LogPass("Verified USB4 Router Version.");
    else
        LogRequirementFailure(REQ_USB4_VERSION, "USB4 Router Version is invalid.");
    FlushOutput(true);

    const std::vector<std::uint8_t> iterations =
        version == kUsb4Version2 ? std::vector<std::uint8_t>{kCmVersion1, kCmVersion2} : std::vector<std::uint8_t>{kCmVersion1};
    for (const std::uint8_t cmVersion : iterations) {
        LogBanner(CFormattedString("Running Iteration with the Connection Manager USB4 Version Field set to %02xh (%s)...",
                                   unsigned(cmVersion), cmVersion == kCmVersion1 ? "USB4 Ver 1.0" : "USB4 Ver 2.0")
                      .Text());
        testInit(0);
        ResetAndFind(frame, rut, partner);
        EnumerateByHand(frame, rut, partner, version, cmVersion);
        if (frame.setupType != AN_HOST_DFP1)
            ConfigurationReady(rut, version);
        else
            ConfigLog().Info("Part 2 is only run on Device Routers. Skipping...");
        FlushOutput(true);
    }
    frame.stopAnalyzer();
}

} // namespace td6_101

extern "C" bool TD_6_101_RouterEnumerationTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.101 Router Enumeration Test", "TD 6.101"}, setupType, usage, &td6_101::RunRouterEnumerationTest);
}
