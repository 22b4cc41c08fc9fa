#include "hostchecks/procedures/ConfigurationProcedures.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/Delays.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/logging/DeviceInfoLog.h"
#include "procedures/internal/DeclaredConfigurations.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/testdevice/XhciTestDevice.h"

#include <array>
#include <exception>

namespace {

constexpr std::uint16_t kConfigurationProceduresConfigurationHeaderLength = 9;
constexpr std::uint8_t kRemoteWakeupAttribute = 1u << 5;
constexpr std::uint16_t kRemoteWakeupStatus = 1u << 1;

std::uint32_t ReportConfigurationCount(std::uint8_t count, bool otherSpeed, TEST_STATUS status)
{
    const char* text = otherSpeed ? " Other Speed " : " ";
    if (status == TEST_STATUS_ABORT) {
        Log().Error("Couldn't get count of%sconfiguration descriptors.", text);
        return 0;
    }
    Log().Info("Number of%sconfigurations: %u.", text, count);
    return 1;
}

// The first 9 bytes of a configuration; 0x8000400B for a read of 8 bytes or less.
RETURN_CODE ReadConfigurationHeader(CXhciDevice* device, std::uint8_t index, ZEL_USB_CONFIGURATION_DESCRIPTOR& header)
{
    header = {};
    const RETURN_CODE result = ZelCommon_GetConfigDescriptor(&header, kConfigurationProceduresConfigurationHeaderLength, index, device, false);
    if (!ReturnCodeFailed(result) && result < kConfigurationProceduresConfigurationHeaderLength)
        return RETURN_CODE_SHORT_READ;
    return result;
}

} // namespace

namespace hostchecks {

RETURN_CODE ReadDeclaredConfigurations(CXhciDevice* device, std::uint8_t& count, bool otherSpeed,
                                       bool warningAccepted)
{
    const auto accepted = [warningAccepted](RETURN_CODE result, std::uint32_t needed) {
        return !ReturnCodeFailed(result) && ((warningAccepted && (result & 0x40000000u) != 0) || result >= needed);
    };
    RETURN_CODE result = 0;
    if (otherSpeed) {
        std::array<std::uint8_t, 10> qualifier{};
        result = ZelCommon_GetDeviceQualifierDescriptor(qualifier.data(), device);
        if (accepted(result, qualifier.size())) {
            count = qualifier[8];
            return result;
        }
    } else {
        ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
        result = ZelCommon_GetDeviceDescriptor(descriptor, device, sizeof(descriptor));
        if (accepted(result, sizeof(descriptor))) {
            count = descriptor.bNumConfigurations;
            return result;
        }
        // The buffer started cleared: 0 unless the device sent that byte.
        count = descriptor.bNumConfigurations;
    }
    if (!ReturnCodeFailed(result))
        result = RETURN_CODE_SHORT_READ;
    Log().Error("Failed to get the device %sdescriptor\n", otherSpeed ? "Qualifier " : "");
    return result;
}

} // namespace hostchecks

bool DeviceHasOtherSpeedConfiguration()
{
    CXhciHelper& helper = *XhciHelper();
    if (!helper.ValidatePointers(false, TEST_STATUS_ABORT))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "NULL object: cannot continue.");
    if (DebugCapNoUsb())
        return DebugCapGetFakeConfigDesc(0, true) != nullptr;
    CXhciDevice* device = helper.GetDevice();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device->GetDeviceType(type);
    switch (type) {
    case TS_DEVICE_TYPE_HS_HUB:
    case TS_DEVICE_TYPE_HS_DEVICE: return true;
    case TS_DEVICE_TYPE_FS_HUB:
    case TS_DEVICE_TYPE_FS_DEVICE: {
        std::uint16_t bcd = 0;
        if (ReturnCodeFailed(ZelHelper_BCDUSBofDevice(device, &bcd)))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't get bcdUSB value.");
        if ((bcd >> 8) != 2)
            return false;
        std::array<std::uint8_t, 10> qualifier{};
        const RETURN_CODE result = ZelCommon_GetDeviceQualifierDescriptor(qualifier.data(), device);
        return !ReturnCodeFailed(result) && result > 9;
    }
    default: return false;
    }
}

std::uint32_t ZelCommon_GetNumberOfConfigurations(std::uint8_t* count, std::uint64_t otherSpeedArgument)
{
    const bool otherSpeed = (otherSpeedArgument & 0xFF) != 0;
    try {
        Log().Write(TEST_STATUS_PASS, Verbose, "About to get %sConfiguration count.", otherSpeed ? "Other Speed " : "");
        if (count == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Internal error: NULL number of configurations.",
                                         "ZelCommon_GetNumberOfConfigurations");
        CXhciHelper& helper = *XhciHelper();
        if (!helper.ValidatePointers(false, TEST_STATUS_ABORT))
            return 0;
        if (otherSpeed && !DeviceHasOtherSpeedConfiguration()) {
            *count = 0;
            return ReportConfigurationCount(0, otherSpeed, TEST_STATUS_PASS);
        }
        const RETURN_CODE result =
            ZelHelper_GetNumberOfConfigurationDeviceSupports(helper.GetTestServices(), helper.GetDevice(), count,
                                                             otherSpeed);
        if (ReturnCodeFailed(result)) {
            *count = 0;
            return ReportConfigurationCount(0, otherSpeed, TEST_STATUS_ABORT);
        }
        return ReportConfigurationCount(*count, otherSpeed, TEST_STATUS_PASS);
    } catch (const std::exception& error) {
        if (XhciHelperCreated())
            XhciHelper()->PrintStdExceptionMessage(error, TEST_STATUS_ABORT, true);
        return 0;
    }
}

std::uint32_t ZelCommon_GetNumberOfConfigurationsByBruteForce(std::uint8_t* count, std::uint64_t otherSpeedArgument)
{
    const bool otherSpeed = (otherSpeedArgument & 0xFF) != 0;
    const bool helperExisted = CAppState::HelperCreated();
    try {
        CXhciTestServices* services = nullptr;
        CXhciDevice* device = nullptr;
        if (!ZelDevice_ValidatePointers(services, device))
            return 0;
        if (count == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Internal error: NULL number of configurations.",
                                         "ZelCommon_GetNumberOfConfigurationsByBruteForce");
        if (otherSpeed && !DeviceHasOtherSpeedConfiguration()) {
            *count = 0;
            return ReportConfigurationCount(0, otherSpeed, TEST_STATUS_PASS);
        }
        std::uint8_t declared = 0;
        RETURN_CODE read = 0;
        if (otherSpeed) {
            std::array<std::uint8_t, 10> qualifier{};
            read = ZelCommon_GetDeviceQualifierDescriptor(qualifier.data(), device);
            declared = qualifier[8];
        } else {
            ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
            read = ZelCommon_GetDeviceDescriptor(descriptor, device, sizeof(descriptor));
            declared = descriptor.bNumConfigurations;
        }
        if (ReturnCodeFailed(read))
            Log().Abort("Couldn't get Device%s Descriptor. (status = 0x%08X)", otherSpeed ? " Qualifier" : "", read);
        CountDistinctConfigurations(device, *count, otherSpeed);
        return ReportConfigurationCount(*count, otherSpeed, *count < declared ? TEST_STATUS_ABORT : TEST_STATUS_PASS);
    } catch (const std::exception& error) {
        if (!helperExisted && !CAppState::HelperCreated())
            InitXhciHelper(nullptr);
        XhciHelper()->PrintStdExceptionMessage(error, true);
        if (!helperExisted)
            CAppState::RemoveHelper();
        return 0;
    }
}

RETURN_CODE ZelHelper_GetNumberOfConfigurationDeviceSupports(CXhciTestServices*, CXhciDevice* device,
                                                             std::uint8_t* count, bool otherSpeed)
{
    std::uint16_t bcd = 0;
    const RETURN_CODE release = ZelHelper_BCDUSBofDevice(device, &bcd);
    if (ReturnCodeFailed(release))
        return release;
    Log().Info("USB Version number of device:  %X.%02X", bcd >> 8, bcd & 0xFF);
    std::uint8_t read = 0;
    const RETURN_CODE result = hostchecks::ReadDeclaredConfigurations(device, read, otherSpeed, false);
    if (count != nullptr)
        *count = read;
    return result;
}

RETURN_CODE ZelHelper_BCDUSBofDevice(CXhciDevice* device, std::uint16_t* bcd)
{
    if (bcd == nullptr) {
        Log().Abort("%s: Internal error: null bcdUSB pointer.", "ZelHelper_BCDUSBofDevice");
        return RETURN_CODE_NULL_POINTER;
    }
    *bcd = 0;
    if (device == nullptr && !DebugCapNoUsb()) {
        Log().Abort("NULL pointer: cannot retrieve USB Version number");
        return RETURN_CODE_NULL_POINTER;
    }
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    RETURN_CODE result = ZelCommon_GetDeviceDescriptor(descriptor, device, sizeof(descriptor));
    if (ReturnCodeFailed(result) || result < sizeof(descriptor)) {
        Log().Error("Get device descriptor failed\n");
        return ReturnCodeFailed(result) ? result : RETURN_CODE_SHORT_READ;
    }
    if (descriptor.bLength != sizeof(descriptor)) {
        Log().Error("Incorrect device descriptor length : %x\n", descriptor.bLength);
        return RETURN_CODE_FAILED;
    }
    if (descriptor.bDescriptorType != usb_desc_type::Device) {
        Log().Error("Invalid device descriptor type : %x\n", descriptor.bDescriptorType);
        return RETURN_CODE_FAILED;
    }
    *bcd = descriptor.bcdUSB;
    return 0;
}

int ChangeMUTTSpeed(CXhciDevice* device, ZELE_USB_DEVICE_SPEED speed)
{
    Log().Info("Changing SuperMUTT-compatible device speed to %s\n", DeviceSpeedString(speed));
    auto* testDevice = dynamic_cast<CXhciTestDevice*>(device);
    if (testDevice == nullptr) {
        Log().Error("Internal error - this is not a compliance device.\n");
        return 0;
    }
    if (ReturnCodeFailed(testDevice->SetMUTTSpeed(speed))) {
        Log().Error("Failed to set device speed of MUTT.\n");
        return 0;
    }
    delayms(500);
    if (ReturnCodeFailed(testDevice->Reconnect())) {
        Log().Error("Compliance Device Reconnect command failed.\n");
        return 0;
    }
    Log().Info("Waiting 4 seconds for Compliance Device to reconnect at new speed.\n");
    FlushOutput(false);
    delayms(4000);
    return 1;
}

RETURN_CODE ZelHelper_EnableRemoteWakeupOnDevice(CXhciTestServices* services, CXhciDevice* device)
{
    std::uint8_t count = 0;
    RETURN_CODE result = ZelHelper_GetNumberOfConfigurationDeviceSupports(services, device, &count, false);
    if (ReturnCodeFailed(result)) {
        Log().Error("Could not get the number of configurations device supports\n");
        return result;
    }
    for (std::uint8_t index = 0; index < count; ++index) {
        ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
        result = ReadConfigurationHeader(device, index, header);
        if (ReturnCodeFailed(result)) {
            Log().Error("Get configuration descriptor failed for Configuration Descriptor index : 0x%x\n", index);
            return result;
        }
        if ((header.bmAttributes & kRemoteWakeupAttribute) != 0) {
            result = ZelHelper_EnableRemoteWakeupForConfig(services, device, header.bConfigurationValue);
            if (ReturnCodeFailed(result))
                Log().Error("Failed to enable remote wakeup on the device\n");
            return result;
        }
    }
    return result;
}

RETURN_CODE ZelHelper_EnableRemoteWakeupForConfig(CXhciTestServices*, CXhciDevice* device, std::uint8_t configValue)
{
    RETURN_CODE result = ZelHelper_SetUserConfiguration(device, configValue);
    if (ReturnCodeFailed(result)) {
        Log().Error("Set configuration failed\n");
        return result;
    }
    result = device->EnableRemoteWakeup();
    if (ReturnCodeFailed(result)) {
        Log().Error("Enable remote wakeup for the device failed\n");
        return result;
    }
    std::uint16_t status = 0;
    result = device->GetStatus(TS_RECIPIENT_DEVICE, 0, sizeof(status), &status);
    if (ReturnCodeFailed(result)) {
        Log().Error("Get status for the device failed\n");
        return result;
    }
    if ((status & kRemoteWakeupStatus) != 0)
        return result;
    Log().Error("Could not enable remote wakeup on the device\n");
    return RETURN_CODE_FAILED;
}

RETURN_CODE ZelHelper_SetUserConfiguration(CXhciDevice* device, std::uint8_t configValue)
{
    RETURN_CODE result = device->SetConfiguration(configValue);
    if (ReturnCodeFailed(result)) {
        Log().Error("Set configuration failed for configuration value : 0x%x", configValue);
        return result;
    }
    std::uint8_t current = 0;
    result = device->GetConfiguration(&current);
    if (ReturnCodeFailed(result)) {
        Log().Error("Get configuration failed\n");
        return result;
    }
    return current == configValue ? 0 : RETURN_CODE_FAILED;
}

void Print30HubsOrError(CXhciHubDevice* superSpeedHub, CXhciHubDevice* highSpeedHub)
{
    if (highSpeedHub == nullptr) {
        Log().Error("Could not locate HS hub associated with USB 3 hub.");
        return;
    }
    if (superSpeedHub == nullptr) {
        Log().Error("Could not locate Enhanced SS hub associated with USB 3 hub.");
        return;
    }
    Log().Info("Enhanced SS hub of this 3.0 hub is at root port[%d], route string[0x%x].",
               superSpeedHub->GetRootHubPort(), superSpeedHub->GetRouteString());
    Log().Info("HS hub of this 3.0 hub is at root port[%d], route string[0x%x].\n", highSpeedHub->GetRootHubPort(),
               highSpeedHub->GetRouteString());
}

RETURN_CODE ZelCommon_GetConnectionPowerType(UsbZelPointers* pointers, TS_POWER_TYPE* type)
{
    if (pointers == nullptr || type == nullptr)
        return TEST_STATUS_ABORT;
    if (dynamic_cast<CXhciTestServices*>(pointers->m_pTestServices) == nullptr ||
        dynamic_cast<CXhciDevice*>(pointers->m_pDevice) == nullptr) {
        Log().Abort("Invalid arguments received\n");
        return TEST_STATUS_ABORT;
    }
    CUserInput& input = *CAppState::UserInput();
    std::int32_t chosen = -1;
    input.SelectItem(EUIMode::Modal, kPromptNoTimeout, "Select power connection for DUT",
                     {CSafeString("Standard USB Current"), CSafeString("USB Type-C\u2122 Current"),
                      CSafeString("Power Delivery")},
                     &chosen, "", "", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    if (!input.ReturnedResult())
        return TEST_STATUS_ABORT;
    *type = chosen >= 0 && chosen <= 2 ? static_cast<TS_POWER_TYPE>(chosen + 1) : PowerTypeNone;
    return 0;
}
