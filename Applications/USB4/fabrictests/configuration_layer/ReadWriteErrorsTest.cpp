// TD 6.003: the router under test answers a request for an adapter past its
// Max Adapter with ERR_ADP alone, and a read that runs past the end of its
// router space or of a lane 0 adapter's path space with ERR_ADDR alone: no
// Read or Write Response in either case.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <array>

namespace td6_003 {

constexpr auto REQ_ADAPTER_NO_RESPONSE = static_cast<EUSB4_Assertions>(872); // 6.4.3.3.1
constexpr auto REQ_ADAPTER_ERR_ADP = static_cast<EUSB4_Assertions>(873);     // 6.4.3.3.2
constexpr auto REQ_ADDRESS_NO_RESPONSE = static_cast<EUSB4_Assertions>(880); // 6.4.3.3.9
constexpr auto REQ_ADDRESS_ERR_ADDR = static_cast<EUSB4_Assertions>(881);    // 6.4.3.3.10

constexpr unsigned short kRouterCs1 = 1;
constexpr std::uint32_t kMaxAdapterMask = 0x000FC000; // ROUTER_CS_1 bits 19:14
constexpr unsigned kMaxAdapterShift = 14;
constexpr std::uint32_t kFirstCapabilityMask = 0xFF;
constexpr unsigned short kAdpCs5 = 5;
constexpr std::uint32_t kMaxInputHopIdMask = 0x7FF; // ADP_CS_5 bits 10:0
// Where the router space ends when no capability lies beyond the basic attributes.
constexpr std::uint16_t kBasicEnd = 24;
// From a TMU capability's header to the dword an out-of-bounds read starts at.
constexpr std::uint16_t kTmuEndFromHeader = 23;
constexpr unsigned char kRouterReadDwords = 4;
constexpr unsigned char kPathReadDwords = 5;
constexpr unsigned char kReadBufferBytes = 24;
constexpr std::uint32_t kUnsupportedAdapter = 0;
constexpr std::uint32_t kErrAddrAdapter = 0xDEAD02;
constexpr std::uint32_t kDromUnusedAdapter = 0xDEAD03;
constexpr std::uint32_t kLaneAdapter = 1;

void VerifyNoResponseAndNotification(bool isRead, EUSB4EventCode received, EUSB4EventCode expected,
                                     EUSB4_Assertions responseRequirement, EUSB4_Assertions notificationRequirement)
{
    const char* name = isRead ? "Read" : "Write";
    ConfigLog().Info("Verifying that %s Response was NOT received...", name);
    FlushOutput(true);
    if (received == NO_ERROR)
        LogRequirementFailure(responseRequirement, "%s Response was received (Expected no %s Response)", name, name);
    else
        LogPass("Verified that %s Response was NOT received.", name);
    FlushOutput(true);
    ConfigLog().Info("Verifying that a Notification Packet with Event Code = %s was receieved...",
               CUSB4Helper::EventCodeStr(expected));
    FlushOutput(true);
    JudgeNotification(received, expected,
                      {"Verified Event Packet with Error Code: %s received.",
                       "Received Event Packet with Error Code: %s (Expected Error Code: %s)."},
                      notificationRequirement);
}

void SendOutOfBoundsRead(const CSafeString& route, std::uint8_t adapter, const char* space, std::uint16_t offset,
                         unsigned char size)
{
    ConfigLog().Info("Sending UUT an Out of Bounds Read Request...");
    FlushOutput(true);
    EUSB4EventCode code = NO_ERROR;
    std::array<std::uint32_t, 24> buffer{};
    HALReadRegistersFromUSB4ConfigurationSpace(route.get(), adapter, space, offset, size, buffer.data(),
                                               kReadBufferBytes, &code, false);
    VerifyNoResponseAndNotification(true, code, ERR_ADDR, REQ_ADDRESS_NO_RESPONSE, REQ_ADDRESS_ERR_ADDR);
}

std::uint32_t RouterDword1(const CSafeString& rut)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", kRouterCs1, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void AdapterPastMaxAdapter(const CSafeString& rut)
{
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 1 - Adapter Num > Max Adapter...");
    ConfigLog().Info("Reading the Max Adapter field from UUT Router Configuration Space...");
    FlushOutput(true);
    std::uint32_t value = RouterDword1(rut);
    const unsigned maxAdapter = (value & kMaxAdapterMask) >> kMaxAdapterShift;
    const auto beyond = static_cast<std::uint8_t>(maxAdapter + 1);
    ConfigLog().Info("Max Adapter = %u", maxAdapter);
    ConfigLog().Info("");
    ConfigLog().Info("Sending the UUT a Read Request with Adapter Num = Max Adapter + 1 (%u)...", maxAdapter + 1);
    FlushOutput(true);
    EUSB4EventCode code = NO_ERROR;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), beyond, "PORT", 0, &value, &code, false);
    VerifyNoResponseAndNotification(true, code, ERR_ADP, REQ_ADAPTER_NO_RESPONSE, REQ_ADAPTER_ERR_ADP);
    ConfigLog().Info("");
    ConfigLog().Info("Sending the UUT a Write Request with Adapter Num = Max Adapter + 1 (%u)...", maxAdapter + 1);
    FlushOutput(true);
    code = NO_ERROR;
    HALWriteDwordToUSB4ConfigSpace(rut.get(), beyond, "PORT", 0, value, &code);
    VerifyNoResponseAndNotification(false, code, ERR_ADP, REQ_ADAPTER_NO_RESPONSE, REQ_ADAPTER_ERR_ADP);
    ConfigLog().Info("");
}

// The dword from which a 4-dword read runs past the end of the router space:
// past the basic attributes, the TMU capability or a vendor capability,
// whichever of them lies last.
std::uint16_t RouterSpaceReadStart(const std::vector<USB4_CAPABILITY>& capabilities)
{
    std::uint16_t end = kBasicEnd;
    for (const USB4_CAPABILITY& capability : capabilities) {
        if (capability.offset <= end)
            continue;
        if (capability.capabilityId == TMU_CAPABILITY)
            end = static_cast<std::uint16_t>(capability.offset + kTmuEndFromHeader);
        else if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY)
            end = static_cast<std::uint16_t>(capability.offset + capability.vsecLength - 2);
        else
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Found Undefined Capability (Capability ID: %02xh)",
                                         static_cast<unsigned>(capability.capabilityId));
    }
    return end;
}

void OutOfBoundsReads(const CSafeString& rut)
{
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 2 - Out of Bounds Read...");
    FlushOutput(true);
    const std::uint32_t dword1 = RouterDword1(rut);
    ConfigurationSpaceAccess access;
    const auto& capabilities = access.getCapabilities(rut.get(), 0, "DEVICE",
                                                      static_cast<unsigned short>(dword1 & kFirstCapabilityMask));
    SendOutOfBoundsRead(rut, 0, "DEVICE", RouterSpaceReadStart(capabilities), kRouterReadDwords);

    for (const AdapterListEntry& entry : getAdapterList(rut, true, false)) {
        const unsigned adapter = entry.m_adapter;
        const auto type = static_cast<std::uint32_t>(entry.m_type);
        if (type == kUnsupportedAdapter) {
            ConfigLog().Info("Adapter %u is Unsupported. Skipping...", adapter);
        } else if (type == kErrAddrAdapter || type == kDromUnusedAdapter) {
            ConfigLog().Info("Adapter %u is Unused. Skipping...", adapter);
        } else if (type != kLaneAdapter) {
            ConfigLog().Info("Adapter %u is a %s. Skipping...", adapter, common::HALAdapterTypeFormatString(entry.m_type, true));
        } else if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, rut.get(), EXERCISER_NO_DELAY)) {
            ConfigLog().Info("Adapter %u is a Lane 1 Adapter. Skipping...", adapter);
        } else {
            LogBanner(CFormattedString("Running Test for Path Configuration Space on Adapter %u (%s)...", adapter,
                                       common::HALAdapterTypeFormatString(entry.m_type, true))
                          .Text());
            std::uint32_t cs5 = 0;
            HALReadDwordFromUSB4ConfigurationSpace(rut.get(), entry.m_adapter, "PORT", kAdpCs5, &cs5, PASSIVE_PROCESS,
                                                   EXERCISER_NO_DELAY);
            const std::uint32_t maxHop = cs5 & kMaxInputHopIdMask;
            ConfigLog().Info(PartHeadingFormat(), "Starting Part 2 - Out of Bounds Read...");
            SendOutOfBoundsRead(rut, entry.m_adapter, "PATH", static_cast<std::uint16_t>(2 * maxHop), kPathReadDwords);
        }
        FlushOutput(true);
    }
}

void RunReadWriteErrorsTest(AnalyzerFrame& frame)
{
    testInit(0);
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, true);
    CSafeString rut;
    CSafeString partner;
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    const SetupAdapter::TargetLinkSpeed speed = frame.usage != ANALYZER_BETWEEN_UNITS
                                                    ? SetupAdapter::TARGET_SPEED_MAX_GEN
                                                    : frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY);
    configureLinkSpeedAndWidth(frame.setupType, rut, partner, speed, SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_WIDTH_X2);
    LogBanner("Running Test for Router Configuration Space...");
    AdapterPastMaxAdapter(rut);
    OutOfBoundsReads(rut);
    frame.stopAnalyzer();
}

} // namespace td6_003

extern "C" bool TD_6_003_ReadWriteErrorsTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.003 Read/Write Errors Test", "TD 6.003"}, setupType, usage, &td6_003::RunReadWriteErrorsTest);
}
