// The common start of the device-framework tests: name the test, check the
// device's speed or type, and bring the device into the state the test needs.
#include "hostchecks/helper/XhciHelper.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/TextHelpers.h"

#include <array>

namespace {

constexpr RETURN_CODE kCannotRunHere = 0x90000000u;
constexpr RETURN_CODE kNullPointer = 0x80008008u;
constexpr TS_DEVICE_TYPE kAnyDevice = static_cast<TS_DEVICE_TYPE>(7);

enum : unsigned { ReqConfigValue = 14, ReqStates = 15, ReqSpeed = 16, ReqReadLength = 52, ReqGetConfiguration = 69 };

constexpr std::array<const char*, 3> kStateNames = {"Default", "Addressed", "Configured"};

const char* StateName(EDeviceState state) { return state < kStateNames.size() ? kStateNames[state] : "None (invalid)"; }

ZelLogger& Log() { return *CAppState::Log(); }

} // namespace

RETURN_CODE CXhciHelper::InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue,
                                                 EDeviceState state, const char* testName, bool byType,
                                                 TS_DEVICE_TYPE type, ZELE_USB_DEVICE_SPEED speed)
{
    ZelLogger& log = Log();
    if (!ValidatePointers(true, TEST_STATUS_ABORT))
        return kNullPointer;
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
    return InitializeChapter9Tests(configIndex, configValue, state, testName, false, kAnyDevice, speed);
}
