#include "hostchecks/checks/DeviceState.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/common/Delays.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/DeviceNode.h"

namespace {

constexpr unsigned kResetPolls = 20;
constexpr unsigned kResetPollMs = 10;
constexpr unsigned kAfterResetMs = 50;
// Devices at low, full and high speed need a moment after SET_ADDRESS.
constexpr unsigned kSetAddressRecoveryMs = 10;

void AddressRecovery(ZELE_USB_DEVICE_SPEED speed)
{
    if (speed <= 2)
        delayms(kSetAddressRecoveryMs);
}

// SET_HUB_DEPTH after a configuration change of an Enhanced SuperSpeed hub.
RETURN_CODE HubDepthRule(CXhciDevice& device, ZELE_USB_DEVICE_SPEED speed, RETURN_CODE result)
{
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device.GetDeviceType(type);
    if (IsHubType(type) && speed >= 3 && speed <= 6) {
        const CDeviceNode* node = device.GetDeviceNode();
        result |= device.SetHubDepth(node != nullptr ? node->GetHubDepth() : device.GetHubDepth());
    }
    return result;
}

RETURN_CODE ToDefault(CXhciHelper& helper, CXhciDevice& device, EDeviceState current)
{
    if (current == DeviceStateConfigured) {
        const RETURN_CODE code = helper.SetUserConfiguration(0, false);
        if (ReturnCodeFailed(code))
            return code;
    }
    CXhciTestServices* services = helper.GetTestServices();
    CPort* port = services != nullptr ? services->GetParentPortForDevice(&device) : nullptr;
    const RETURN_CODE reset = port != nullptr ? port->Reset(false) : RETURN_CODE_FAILED;
    if (ReturnCodeFailed(reset) && (reset & RETURN_CODE_WARNING) == 0) {
        Log().Abort("Resetting the Device's Parent Port Failed.");
        return reset;
    }
    for (unsigned poll = 0; poll < kResetPolls; ++poll) {
        delayms(kResetPollMs);
        if (port->GetPortStatusBitState(PORT_RESET) == 0x2001)
            break;
    }
    delayms(kAfterResetMs);
    const RETURN_CODE code = helper.SetDeviceToDefaultState();
    return ReturnCodeFailed(code) ? code : 0;
}

} // namespace

RETURN_CODE ZelDevice_InitializeDeviceState(EDeviceState target, std::uint8_t configValue)
{
    CXhciHelper& helper = *XhciHelper();
    CXhciDevice* device = helper.GetDevice();
    if (device == nullptr)
        return RETURN_CODE_FAILED;
    const EDeviceState current = device->GetRecordedState();
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    RETURN_CODE result = device->GetDeviceSpeed(&speed);
    if (ReturnCodeFailed(result))
        return RETURN_CODE_FAILED;
    Log().Write(TEST_STATUS_PASS, Verbose, "Device is operating at %s.", DeviceSpeedName(speed));

    if (current == target) {
        Log().Write(TEST_STATUS_PASS, Verbose, "Already in %s device state: don't need to change it.",
                    CXhciHelper::GetDeviceStateName(current));
        if (target == DeviceStateConfigured) {
            if (configValue == 0) {
                Log().Abort("Invalid configuration value to set device into configured state: 0x%02X.", configValue);
                return RETURN_CODE_FAILED;
            }
            if (configValue == device->GetConfigurationValue()) {
                Log().Write(TEST_STATUS_PASS, Verbose, "Don't need to change configuration: setter: 0x%02X.",
                            configValue);
            } else {
                const std::uint8_t old = device->GetConfigurationValue();
                result = helper.SetUserConfiguration(configValue, false);
                Log().Write(TEST_STATUS_PASS, Verbose,
                            "Changing configuration: old config setter: 0x%02X, new config setter: 0x%02X.", old,
                            configValue);
                result = HubDepthRule(*device, speed, result);
                if (ReturnCodeFailed(result))
                    return result;
            }
        } else {
            result = 0;
        }
    } else {
        Log().Write(TEST_STATUS_PASS, Verbose, "Changing device states from %s to %s.",
                    CXhciHelper::GetDeviceStateName(current), CXhciHelper::GetDeviceStateName(target));
        switch (target) {
        case DeviceStateConfigured:
            if (current == DeviceStateDefault) {
                result = helper.SetDeviceAddressedState();
                AddressRecovery(speed);
                if (ReturnCodeFailed(result))
                    return result;
            } else if (current == DeviceStateAddressed) {
                result = 0;
            }
            if (configValue == 0) {
                Log().Abort("Invalid configuration value to set device into configured state : %x\n", configValue);
                return RETURN_CODE_FAILED;
            }
            if (configValue != device->GetConfigurationValue()) {
                result = HubDepthRule(*device, speed, helper.SetUserConfiguration(configValue, false));
                if (ReturnCodeFailed(result))
                    return result;
            }
            break;
        case DeviceStateAddressed:
            if (current == DeviceStateConfigured) {
                result = helper.SetUserConfiguration(0, false);
            } else if (current == DeviceStateDefault) {
                result = helper.SetDeviceAddressedState();
                AddressRecovery(speed);
            }
            if (ReturnCodeFailed(result))
                return result;
            break;
        case DeviceStateDefault:
            result = ToDefault(helper, *device, current);
            if (ReturnCodeFailed(result))
                return result;
            break;
        default: break;
        }
    }
    if (CXhciDevice* now = helper.GetDevice())
        now->SetRecordedState(target);
    return result;
}

bool ZelDevice_ValidatePointers(CXhciTestServices*& services, CXhciDevice*& device)
{
    services = nullptr;
    device = nullptr;
    if (DebugCapNoUsb())
        return true;
    CXhciHelper& helper = *XhciHelper();
    services = helper.GetTestServices();
    device = helper.GetDevice();
    if (services == nullptr) {
        Log().Abort("Invalid input arguments received: NULL test services.");
        if (device == nullptr)
            Log().Abort("Invalid input arguments received: NULL Device Under Test.");
        return false;
    }
    if (device == nullptr) {
        Log().Abort("Invalid input arguments received: NULL Device Under Test.");
        return false;
    }
    Log().Write(TEST_STATUS_PASS, Detailed, "Retrieved Test Services and Device Under Test objects.");
    return true;
}
