#include "hostchecks/helper/XhciHelper.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <cstring>

namespace {

constexpr RETURN_CODE kStallDidNotCome = 0x8000400Fu;
constexpr std::uint32_t kRecoveryConnectWaitMs = 15000;
constexpr std::uint16_t kHaltFeature = 1u << 0;

// A failure that is not a success with a warning.

} // namespace

RETURN_CODE CXhciHelper::SetUserConfiguration(unsigned char value, bool stallExpected)
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr)
        return RETURN_CODE_FAILED;
    RETURN_CODE code = device->SetConfiguration(value);
    if (ReturnCodeFailed(code)) {
        if (stallExpected && code == RETURN_CODE_STALL)
            Log().Write(TEST_STATUS_PASS,
                        "Set Configuration request returned STALL for Configuration Value : %d (as expected).", value);
        else if (stallExpected)
            Log().Error("Set Configuration request failed with unexpected status when STALL was expected.  "
                        "Configuration value : %u. (Status = 0x%08X)",
                        value, code);
        else
            Log().Error("Set Configuration request failed for configuration value : %u. (Status = 0x%08X)", value,
                        code);
        return code;
    }
    FlushOutput(false);
    device->SetConfigurationValue(value);
    Log().Write(stallExpected ? TEST_STATUS_ERROR : TEST_STATUS_PASS, Verbose,
                "Set Configuration request succeeded for configuration value : %u%s.", value,
                stallExpected ? " (STALL expected)" : "");
    unsigned char current = 0;
    code = device->GetConfiguration(&current);
    if (ReturnCodeFailed(code)) {
        Log().Error("Get Configuration failed for configuration value : %u. (Status = 0x%08X)", value, code);
        return 0x90000000u;
    }
    Log().Write(TEST_STATUS_PASS, Verbose, "Get Configuration request succeeded.  Configuration value = 0x%02X.",
                current);
    FlushOutput(false);
    if (stallExpected)
        return kStallDidNotCome;
    if (current == value) {
        Log().Write(TEST_STATUS_PASS, Verbose, "Changed configuration to 0x%02X.", value);
        return 0;
    }
    Log().Error("Configuration change failed: expected=0x%02X, actual=0x%02X.", value, current);
    return RETURN_CODE_UNEXPECTED_DATA;
}

RETURN_CODE CXhciHelper::GetUserConfiguration(unsigned char* value)
{
    CXhciDevice* device = GetDevice();
    const RETURN_CODE code = device != nullptr ? device->GetConfiguration(value) : RETURN_CODE_FAILED;
    if (ReturnCodeFailed(code))
        Log().Error("Get configuration failed.");
    return code;
}

RETURN_CODE CXhciHelper::SetUserIsochDelay(std::uint16_t delayNs)
{
    CXhciDevice* device = GetDevice();
    const RETURN_CODE code = device != nullptr ? device->SetIsochDelay(delayNs) : RETURN_CODE_FAILED;
    FlushOutput(false);
    if (ReturnCodeFailed(code)) {
        Log().Error("Set isochronous delay failed for delay value : %dns.", delayNs);
        return code;
    }
    return 0;
}

RETURN_CODE CXhciHelper::SetDeviceToDefaultState()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr) {
        Log().Abort("SetDeviceToDefaultState:  no device found\n");
        return RETURN_CODE_FAILED;
    }
    const RETURN_CODE code = device->GetTSInterface()->SetDefaultDeviceState(device->GetSlotId());
    if (!ReturnCodeFailed(code))
        device->SetAddressRaw(0);
    return code;
}

RETURN_CODE CXhciHelper::SetDeviceAddressedState()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr) {
        Log().Error("SetDeviceAddressedState:  NULL device.");
        return RETURN_CODE_FAILED;
    }
    std::uint8_t address = 0;
    const RETURN_CODE code = device->GetTSInterface()->EnumerateSetAddress(device->GetSlotId(), &address);
    if (!ReturnCodeFailedOutright(code))
        device->SetAddressRaw(address);
    else
        Log().Abort("Couldn't set the device into the addressed state\n");
    return code;
}

RETURN_CODE CXhciHelper::ResetRootHubPort()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr) {
        Log().Abort("ResetRootHubPort:  no device found\n");
        return RETURN_CODE_FAILED;
    }
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb())
        device->GetDeviceSpeed(&speed);
    else
        speed = DebugCapGetDeviceSpeed();
    std::uint8_t port = 0;
    if (speed >= 3 && speed <= 6)
        device->GetPhysicalParentHubPort(&port);
    else
        device->GetParentHubPort(&port);
    return device->GetTSInterface()->ResetRootHubPort(port);
}

RETURN_CODE CXhciHelper::ReEnumerateTree(const char* operation, TEST_STATUS status)
{
    SetDevice(nullptr);
    CXhciTestServices* services = GetTestServices();
    const RETURN_CODE code =
        services != nullptr ? services->Enumerate(EnumAnyPeripheral, PromptWhenConfigured, kRecoveryConnectWaitMs)
                            : RETURN_CODE_FAILED;
    if (ReturnCodeFailedOutright(code)) {
        Log().Write(status, "%s: Enumeration of tree failed: status=0x%x", operation, code);
        PrintErrorDetail(code, status);
    }
    return code;
}

RETURN_CODE CXhciHelper::ReEnumerateAllAndFindDeviceAtRouteString(unsigned char configIndex, unsigned char rootPort,
                                                                  unsigned int routeString, TEST_STATUS status)
{
    RETURN_CODE code = ReEnumerateTree("ReEnumerateAllAndFindDeviceAtRouteString", status);
    if (ReturnCodeFailedOutright(code))
        return code;
    CXhciDevice* found = GetTestServices()->FindDevice(rootPort, routeString);
    if (found == nullptr) {
        Log().Write(status,
                    "ReEnumerateAllAndFindDeviceAtRouteString: Could not find device under test after "
                    "enumeration.\nExpected device at RouteString 0x%x and HostPort %d.",
                    routeString, rootPort);
        return RETURN_CODE_FAILED;
    }
    SetDevice(found);
    unsigned char wanted = 0;
    code = GetConfigValueForConfigIndex(configIndex, &wanted);
    if (ReturnCodeFailed(code)) {
        Log().Abort("Couldn't get Config value for config index %u.", configIndex);
        return code;
    }
    unsigned char current = 0;
    code = GetUserConfiguration(&current);
    if (ReturnCodeFailed(code)) {
        Log().Abort("Couldn't get current device configuration.");
        return code;
    }
    if (current != wanted) {
        code = SetUserConfiguration(wanted, false);
        if (ReturnCodeFailed(code)) {
            Log().Abort("Couldn't set Device configuration to %u (index %u)", wanted, configIndex);
            return code;
        }
    }
    Log().Write(TEST_STATUS_PASS, Verbose,
                "Device re-enumerated and set to configuration index %u (configuration value %u).", configIndex,
                wanted);
    return 0;
}

RETURN_CODE CXhciHelper::ReEnumerateAllAndFindDeviceAtRouteString(unsigned char configIndex, TEST_STATUS status)
{
    unsigned char rootPort = 0;
    unsigned int routeString = 0;
    GetDeviceLocation(rootPort, routeString);
    return ReEnumerateAllAndFindDeviceAtRouteString(configIndex, rootPort, routeString, status);
}

RETURN_CODE CXhciHelper::ReEnumerateAllAndFindHubAtRouteString(unsigned char rootPort, unsigned int routeString,
                                                               TEST_STATUS status)
{
    CXhciDevice* before = GetDevice();
    const bool hadDevice = before != nullptr;
    unsigned char value = hadDevice ? before->GetConfigurationValue() : 0;
    RETURN_CODE code = ReEnumerateTree("ReEnumerateAllAndFindHubAtRouteString", status);
    if (ReturnCodeFailedOutright(code))
        return code;
    CXhciDevice* found = GetTestServices()->FindDevice(rootPort, routeString);
    if (found == nullptr) {
        Log().Error("ReEnumerateAllAndFindHubAtRouteString: Could not find hub under test after enumeration\n");
        Log().Error("Expected device at RouteString 0x%x and HostPort %d\n", routeString, rootPort);
        return RETURN_CODE_FAILED;
    }
    SetDevice(found);
    if (!hadDevice) {
        code = GetConfigValueForConfigIndex(0, &value);
        if (ReturnCodeFailed(code))
            return code;
    }
    found->SetConfigurationValue(value);
    return ZelDevice_InitializeDeviceState(DeviceStateConfigured, value);
}

RETURN_CODE CXhciHelper::ReEnumerateAllAndFindHubAtRouteString(TEST_STATUS status)
{
    unsigned char rootPort = 0;
    unsigned int routeString = 0;
    GetDeviceLocation(rootPort, routeString);
    return ReEnumerateAllAndFindHubAtRouteString(rootPort, routeString, status);
}

RETURN_CODE CXhciHelper::RecoverDevice(unsigned char configIndex)
{
    const RETURN_CODE code = ReEnumerateAllAndFindDeviceAtRouteString(configIndex, TEST_STATUS_ERROR);
    if (ReturnCodeFailedOutright(code))
        Log().Abort("Couldn't reenumerate device. (Status = 0x%08X)", code);
    return code;
}

RETURN_CODE CXhciHelper::CheckIfDeviceIsAlive(unsigned char configIndex)
{
    Log().Write(TEST_STATUS_PASS, "Checking whether Device Under Test is still functioning correctly.");
    Log().Write(TEST_STATUS_PASS, Verbose, "Sending a GetStatus request for Endpoint Index 0.");
    CXhciDevice* device = GetDevice();
    std::uint16_t status = 0;
    const RETURN_CODE statusRead =
        device != nullptr ? device->GetStatus(TS_RECIPIENT_ENDPOINT, 0, sizeof(status), &status) : RETURN_CODE_FAILED;
    if (ReturnCodeFailed(statusRead)) {
        status = 0;
        Log().Error("GetStatus request to Endpoint Index 0 did not succeed. (Status = 0x%08X)", statusRead);
        LogAssertUsb3Ch9(USB3_9_4_5_25);
        if (ReturnCodeFailedOutright(RecoverDevice(configIndex)))
            return RETURN_CODE_FAILED;
    } else {
        Log().Write(TEST_STATUS_PASS, Verbose, "The device responded correctly with the status 0x%08X.", statusRead);
    }
    if ((status & kHaltFeature) != 0) {
        Log().Write(TEST_STATUS_PASS, "GetStatus returned that Endpoint 0 has the Halt feature set.");
        LogAssertUsb3Ch9(USB3_9_4_2);
        const RETURN_CODE recovered = RecoverDevice(configIndex);
        if (ReturnCodeFailedOutright(recovered)) {
            Log().Error("Unable to recover device. (Status = 0x%08X", recovered);
            return RETURN_CODE_FAILED;
        }
    }
    Log().Write(TEST_STATUS_PASS, Verbose, "Sending a GetDescriptor request with the valid Descriptor type 0x%02X (Device).",
                usb_desc_type::Device);
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    const RETURN_CODE descriptorRead = GetDeviceDescriptor(descriptor);
    if (ReturnCodeFailed(descriptorRead)) {
        Log().Error("GetDescriptor(Device) request failed. (Status = 0x%08X)", descriptorRead);
        LogAssertUsb3Ch9(USB3_9_4_3_2);
        if (ReturnCodeFailedOutright(RecoverDevice(configIndex)))
            return RETURN_CODE_FAILED;
    } else {
        Log().Write(TEST_STATUS_PASS, Verbose, "The device responded correctly with the Device Descriptor\n");
    }
    Log().Write(TEST_STATUS_PASS, "Device Under Test is functioning correctly.");
    return 0;
}

RETURN_CODE CXhciHelper::ResetParentPort(EDeviceState state, bool warmReset, RETURN_CODE& code)
{
    CXhciTestServices* services = GetTestServices();
    CPort* port = services != nullptr ? services->GetParentPortForDevice(GetDevice()) : nullptr;
    if (port == nullptr) {
        Log().Error("Failed to get parent port of device\n");
        return RETURN_CODE_FAILED;
    }
    code = 0;
    // The facade re-enumerates the port and rebuilds its device arrays with it.
    SetDevice(services->ReEnumeratePort(port, state, &code, warmReset, false));
    return 0;
}

RETURN_CODE CXhciHelper::ResetAndFindDeviceAtRouteString(bool warmReset)
{
    if (GetDevice() == nullptr) {
        Log().Error("Internal error: Device Under Test is NULL.");
        return RETURN_CODE_FAILED;
    }
    RETURN_CODE code = 0;
    if (ReturnCodeFailed(ResetParentPort(DeviceStateAddressed, warmReset, code)))
        return RETURN_CODE_FAILED;
    if (ReturnCodeFailed(code))
        Log().Error("Failed to get device instance after Reset.");
    return code;
}

RETURN_CODE CXhciHelper::ResetAndFindDeviceAtRouteStringWithConfig(unsigned char configValue, bool warmReset)
{
    const RETURN_CODE code = ResetAndFindDeviceAtRouteString(warmReset);
    if (ReturnCodeFailed(code))
        return code;
    if (GetDevice() == nullptr)
        return code;
    return ZelDevice_InitializeDeviceState(DeviceStateConfigured, configValue);
}

RETURN_CODE CXhciHelper::ResetAndFindHubAtRouteString(bool warmReset)
{
    if (GetDevice() == nullptr) {
        Log().Error("No Device\n");
        return RETURN_CODE_FAILED;
    }
    RETURN_CODE code = 0;
    if (ReturnCodeFailed(ResetParentPort(DeviceStateConfigured, warmReset, code)))
        return RETURN_CODE_FAILED;
    if (ReturnCodeFailed(code)) {
        Log().Error("Failed to get device instance after Reset.\n");
        return code;
    }
    if (GetHub() == nullptr) {
        Log().Error("Did not find hub after reset\n");
        return code | RETURN_CODE_FAILED;
    }
    return code;
}

RETURN_CODE CXhciHelper::GetHubDescriptor(ZEL_USB_30_HUB_DESCRIPTOR& descriptor)
{
    CXhciDevice* device = GetDevice();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    // Without a device under test the read fails like any request to no device.
    if (device != nullptr)
        device->GetDeviceType(type);
    if (!IsHubType(type))
        Log().Write(TEST_STATUS_WARNING, "Attempting to get SuperSpeed Hub Descriptor from non-Hub device.");
    std::memset(&descriptor, 0, sizeof(descriptor));
    return ZelCommon_GetUsb3HubDescriptor(descriptor, device, 0);
}
