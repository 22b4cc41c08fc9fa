// The common start of the device-framework and hub tests: name the test,
// check the device's speed or type, and bring the device into the state the
// test needs; and finding what a re-enumerated port holds afterwards.
#include "hostchecks/helper/XhciHelper.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <array>

namespace {

constexpr RETURN_CODE kCannotRunHere = 0x90000000u;
constexpr RETURN_CODE kDeviceNotFound = 0x80007009u;
constexpr TS_DEVICE_TYPE kChapter9InitAnyDevice = static_cast<TS_DEVICE_TYPE>(7);

enum : unsigned { ReqConfigValue = 14, ReqStates = 15, ReqSpeed = 16, ReqReadLength = 52, ReqGetConfiguration = 69 };

constexpr std::array<const char*, 3> kStateNames = {"Default", "Addressed", "Configured"};

const char* StateName(EDeviceState state) { return state < kStateNames.size() ? kStateNames[state] : "None (invalid)"; }

} // namespace

RETURN_CODE CXhciHelper::InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue,
                                                 EDeviceState state, const char* testName, bool byType,
                                                 TS_DEVICE_TYPE type, ZELE_USB_DEVICE_SPEED speed)
{
    ZelLogger& log = Log();
    if (!ValidatePointers(true, TEST_STATUS_ABORT))
        return RETURN_CODE_NULL_POINTER;
    const bool configured = state == DeviceStateConfigured;
    if (configured && (configIndex == nullptr || configValue == nullptr)) {
        log.Write(TEST_STATUS_ABORT, "No Configuration Index provided.");
        return kCannotRunHere;
    }
    const char* name = testName != nullptr ? testName : "";
    if (configured)
        StartTest(CFormattedString("%s (Configuration Index 0x%02X) - Device State %s", name, *configIndex,
                                   StateName(state))
                      .Text());
    else
        StartTest(CFormattedString("%s - Device State %s", name, StateName(state)).Text());

    ZELE_USB_DEVICE_SPEED actual = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb())
        GetDevice()->GetDeviceSpeed(&actual);
    else
        actual = static_cast<ZELE_USB_DEVICE_SPEED>(DebugCapGetDeviceSpeed());
    log.Write(TEST_STATUS_PASS, "Device is operating at %s.", DeviceSpeedName(actual));
    const bool matches = byType ? IsCorrectDeviceSpeed(type, true) : IsCorrectDeviceSpeed(speed, true);
    if (!matches) {
        log.Write(TEST_STATUS_ERROR, "Device is not operating at %s speed (%s expected).",
                  byType ? "correct" : "expected", DeviceSpeedName(speed));
        LogAssertUsb3Ch9({ReqSpeed});
        return kCannotRunHere;
    }
    if (!DebugCapRequiresUsb())
        return 0;

    std::uint8_t value = 0;
    if (configured) {
        const RETURN_CODE code = GetConfigValueForConfigIndex(*configIndex, configValue);
        if (ReturnCodeFailed(code)) {
            log.Write(TEST_STATUS_ERROR, "Could not get Configuration Value for Configuration Index 0x%02X. (Status = 0x%08X)",
                      *configIndex, code);
            LogAssertUsb3Ch9({ReqConfigValue, ReqReadLength, ReqGetConfiguration});
            return code;
        }
        value = *configValue;
        log.Write(TEST_STATUS_PASS, "Configuration Index 0x%02X has a Configuration Value of %d.", *configIndex, value);
    }
    const RETURN_CODE code = ZelDevice_InitializeDeviceState(state, value);
    if (ReturnCodeFailed(code)) {
        log.Write(TEST_STATUS_ERROR, "Failed to initialize the device to the %s state.", StateName(state));
        LogAssertUsb3Ch9({ReqStates});
        return code;
    }
    if (configured)
        log.Write(TEST_STATUS_PASS, "Initialized the device to the %s state with Configuration Value %d.\n\n",
                  StateName(state), value);
    else
        log.Write(TEST_STATUS_PASS, "Initialized the device to the %s state.\n\n", StateName(state));
    return 0;
}

RETURN_CODE CXhciHelper::InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue,
                                                 EDeviceState state, const char* testName, TS_DEVICE_TYPE type)
{
    return InitializeChapter9Tests(configIndex, configValue, state, testName, true, type,
                                   static_cast<ZELE_USB_DEVICE_SPEED>(0));
}

RETURN_CODE CXhciHelper::InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue,
                                                 EDeviceState state, const char* testName, ZELE_USB_DEVICE_SPEED speed)
{
    return InitializeChapter9Tests(configIndex, configValue, state, testName, false, kChapter9InitAnyDevice, speed);
}

RETURN_CODE CXhciHelper::InitializeChapter10Tests(unsigned char* configValue, EDeviceState state, const char* testName)
{
    ZelLogger& log = Log();
    ValidatePointers(true, TEST_STATUS_ABORT);
    StartTest(CFormattedString("%s - Device State %s", testName != nullptr ? testName : "", StateName(state)).Text());
    ZELE_USB_DEVICE_SPEED actual = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb())
        GetDevice()->GetDeviceSpeed(&actual);
    else
        actual = static_cast<ZELE_USB_DEVICE_SPEED>(DebugCapGetDeviceSpeed());
    if (actual < usb_speed::Gen1x1 || actual > usb_speed::Gen2x2) {
        log.Write(TEST_STATUS_ERROR, "Device is not operating at SuperSpeed or SuperSpeedPlus.");
        LogAssertUsb3Ch9({ReqSpeed});
        FlushOutput(true);
        return kCannotRunHere;
    }
    log.Write(TEST_STATUS_PASS, "Device is operating at SuperSpeed or above.");
    std::uint8_t value = 0;
    std::uint8_t& target = configValue != nullptr ? *configValue : value;
    if (state == DeviceStateConfigured) {
        const RETURN_CODE code = GetConfigValueForConfigIndex(0, &target);
        if (ReturnCodeFailed(code)) {
            log.Write(TEST_STATUS_ERROR, "Could not get Configuration Value for Configuration Index 0x00.");
            LogAssertUsb3Ch9({ReqConfigValue, ReqReadLength, ReqGetConfiguration});
            FlushOutput(true);
            return code;
        }
        log.Write(TEST_STATUS_PASS, "Configuration Index 0 has a Configuration Value of %d\n", target);
    }
    if (ReturnCodeFailed(ZelDevice_InitializeDeviceState(state, target))) {
        log.Write(TEST_STATUS_PASS, "Failed Initializing the device to the %s state\n", StateName(state));
        LogAssertUsb3Ch9({ReqStates});
        FlushOutput(true);
        return RETURN_CODE_FAILED;
    }
    if (state == DeviceStateConfigured) {
        log.Write(TEST_STATUS_PASS, "Initializing the device to the %s state with Configuration Value %d\n\n",
                  StateName(state), target);
        GetDevice()->SetConfigurationValue(target);
    } else {
        log.Write(TEST_STATUS_PASS, "Initializing the device to the %s state", StateName(state));
    }
    FlushOutput(true);
    return 0;
}

CXhciDevice* CXhciHelper::FindNewDeviceBelowPort(RETURN_CODE& status, CPort* port, unsigned char rootPort,
                                                 unsigned int routeString, bool warmReset)
{
    ZelLogger& log = Log();
    CXhciTestServices* services = GetTestServices();
    if (port == nullptr || services == nullptr) {
        status = RETURN_CODE_NULL_POINTER;
        return nullptr;
    }
    // The re-enumeration frees what hangs below the port: a device under test
    // there is let go first and looked up again by where it was.
    const std::uint8_t dutRootPort = m_RootPort;
    const std::uint32_t dutRoute = m_RouteString;
    const bool dutBelow = GetDevice() != nullptr && IsAtOrBelow(dutRootPort, dutRoute, rootPort, routeString);
    if (dutBelow)
        CUsbHelper::SetDevice(nullptr);

    CXhciDevice* found = port->ReEnumerate(DeviceStateConfigured, &status, warmReset, false);
    if (ReturnCodeFailed(status)) {
        log.Write(TEST_STATUS_PASS, "Port re-enumeration failed. (Status = 0x%08X)", status);
        return nullptr;
    }
    if (found == nullptr) {
        log.Write(TEST_STATUS_PASS, "No device found below port after re-enumeration.");
        status = kDeviceNotFound;
        return nullptr;
    }
    services->BuildDeviceArray();
    CXhciDevice* device = services->FindDevice(rootPort, routeString);
    if (device == nullptr)
        log.Write(TEST_STATUS_PASS, "Couldn't find device at specified location: Root Port: %u, Route String: 0x%05X.",
                  rootPort, routeString);
    if (dutBelow)
        SetDevice(services->FindDevice(dutRootPort, dutRoute));
    return device;
}

CXhciHubDevice* CXhciHelper::FindNewHubBelowPort(RETURN_CODE& status, CPort* port, unsigned char rootPort,
                                                 unsigned int routeString, bool warmReset)
{
    CXhciDevice* device = FindNewDeviceBelowPort(status, port, rootPort, routeString, warmReset);
    if (ReturnCodeFailed(status))
        return nullptr;
    auto* hub = dynamic_cast<CXhciHubDevice*>(device);
    if (hub == nullptr) {
        Log().Write(TEST_STATUS_PASS, "Device at specified location is not a hub: Root Port: %u, Route String: 0x%05X.",
                    rootPort, routeString);
        status = kDeviceNotFound;
    }
    return hub;
}

bool CXhciHelper::IsAtOrBelow(std::uint8_t rootPort, std::uint32_t routeString, std::uint8_t portRootPort,
                              std::uint32_t portRouteString)
{
    if (rootPort != portRootPort)
        return false;
    const unsigned tiers = CXhciDevice::CalcHubDepthFromRouteString(portRouteString);
    const std::uint32_t mask = tiers == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << (4 * tiers)) - 1);
    return (routeString & mask) == portRouteString &&
           CXhciDevice::CalcHubDepthFromRouteString(routeString) >= tiers;
}
