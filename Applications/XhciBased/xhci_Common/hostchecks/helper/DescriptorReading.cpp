#include "hostchecks/helper/XhciHelper.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/DriverEvent.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/checks/StringDescriptorTest.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/engine/TSInterface.h"

#include <utility>

namespace {

constexpr RETURN_CODE kNoResources = 0x8000400Au;
constexpr std::uint16_t kConfigurationHeaderLength = sizeof(ZEL_USB_CONFIGURATION_DESCRIPTOR);
constexpr std::uint16_t kBosHeaderLength = sizeof(ZEL_USB_BOS_DESCRIPTOR);
constexpr std::uint16_t kDescriptorReadingLastUsbReleaseWithoutBos = 0x0200;

bool WarningSet(RETURN_CODE code) { return (code & RETURN_CODE_WARNING) != 0; }

// A transfer that must bring `needed` bytes: the code it ends with, 0x8000400B for a short one.
RETURN_CODE ShortReadCode(RETURN_CODE result, std::uint32_t needed)
{
    if (ReturnCodeFailed(result))
        return result;
    return !WarningSet(result) && result < needed ? RETURN_CODE_SHORT_READ : result;
}

void Free(void* block) { CMemWrapper::ReleaseMemory(block); }

} // namespace

RETURN_CODE CXhciHelper::GetNumberOfConfigurations(unsigned char* count, bool)
{
    RETURN_CODE result = 0;
    if (count == nullptr) {
        Log().Abort("Invalid arguments received\n");
        result = TEST_STATUS_ABORT;
    } else if (ReturnCodeFailed(GetNumberOfConfigurationDeviceSupports(count, false))) {
        *count = 0;
        Log().Error("Get number of configurations failed\n");
        result = RETURN_CODE_FAILED;
    }
    FlushOutput(false);
    return result;
}

RETURN_CODE CXhciHelper::DoGetFullConfigDescriptor(unsigned char index, ZEL_USB_CONFIGURATION_DESCRIPTOR** out,
                                                   bool otherSpeed)
{
    const char* name = otherSpeed ? "Other Speed Configuration" : "Configuration";
    const std::uint8_t expectedType =
        otherSpeed ? usb_desc_type::OtherSpeedConfiguration : usb_desc_type::Configuration;
    if (out == nullptr)
        return RETURN_CODE_FAILED;
    *out = nullptr;
    Log().Write(TEST_STATUS_PASS, Verbose, "Retrieving Full %s descriptor.", name);

    ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
    const RETURN_CODE headerRead =
        ZelCommon_GetConfigDescriptor(&header, kConfigurationHeaderLength, index, GetDevice(), otherSpeed);
    if (!WarningSet(headerRead) && (ReturnCodeFailed(headerRead) || headerRead < kConfigurationHeaderLength)) {
        const RETURN_CODE code = ReturnCodeFailed(headerRead) ? headerRead : RETURN_CODE_SHORT_READ;
        Log().Abort("Get configuration descriptor failed for %s Descriptor. (Index = %u, Status = 0x%08X)", name,
                    index, code);
        return code;
    }

    const std::uint16_t total = header.wTotalLength;
    // A total shorter than the header it belongs to cannot be read as a configuration.
    auto* block = total >= kConfigurationHeaderLength
                      ? static_cast<ZEL_USB_CONFIGURATION_DESCRIPTOR*>(CMemWrapper::AllocateMemory(total, true))
                      : nullptr;
    const RETURN_CODE fullRead = block != nullptr
                                     ? ZelCommon_GetConfigDescriptor(block, total, index, GetDevice(), otherSpeed)
                                     : RETURN_CODE_SHORT_READ;
    const RETURN_CODE code = ShortReadCode(fullRead, total);
    if (ReturnCodeFailed(code)) {
        Log().Abort("Get Full %s descriptor failed for %s index 0x%02X.", name, name, index);
        Free(block);
        return code;
    }
    if (block->bDescriptorType != expectedType) {
        Log().Error("Invalid %s descriptor type : 0x%02X. (expected 0x%02X)", name, block->bDescriptorType,
                    expectedType);
        Free(block);
        return RETURN_CODE_FAILED;
    }
    if (block->bLength != kConfigurationHeaderLength) {
        Log().Error("Incorrect %s descriptor length : %u. (expected %u)", name, block->bLength,
                    kConfigurationHeaderLength);
        Free(block);
        return RETURN_CODE_FAILED;
    }
    *out = block;
    return fullRead;
}

RETURN_CODE CXhciHelper::GetFullConfigDescriptor(unsigned char index, ZEL_USB_CONFIGURATION_DESCRIPTOR** out)
{
    return DoGetFullConfigDescriptor(index, out, false);
}

RETURN_CODE CXhciHelper::GetFullOtherSpeedConfigDescriptor(unsigned char index,
                                                           ZEL_USB_CONFIGURATION_DESCRIPTOR** out)
{
    return DoGetFullConfigDescriptor(index, out, true);
}

RETURN_CODE CXhciHelper::GetDeviceDescriptor(ZEL_USB_DEVICE_DESCRIPTOR& descriptor)
{
    RETURN_CODE code = ShortReadCode(ZelCommon_GetDeviceDescriptor(descriptor, GetDevice(), sizeof(descriptor)),
                                     sizeof(descriptor));
    if (ReturnCodeFailed(code)) {
        Log().Error("Get Device Descriptor failed.");
        return code;
    }
    if (descriptor.bDescriptorType != usb_desc_type::Device) {
        Log().Error("Invalid Device Descriptor type returned : 0x%02X\n", descriptor.bDescriptorType);
        code |= RETURN_CODE_FAILED;
    }
    if (descriptor.bLength != sizeof(descriptor)) {
        Log().Error("Incorrect Device Descriptor length : Expecting 0x%02X : Received 0x%02X\n",
                    static_cast<unsigned>(sizeof(descriptor)), descriptor.bLength);
        code |= RETURN_CODE_FAILED;
    }
    return code;
}

RETURN_CODE CXhciHelper::GetFullBOSDescriptor(ZEL_USB_BOS_DESCRIPTOR** out, int bcdUSB, CXhciDevice* device,
                                              RETURN_CODE* status)
{
    RETURN_CODE unused = 0;
    RETURN_CODE& transfer = status != nullptr ? *status : unused;
    transfer = RETURN_CODE_FAILED;
    if (out == nullptr)
        return RETURN_CODE_FAILED;
    *out = nullptr;
    if (device == nullptr)
        device = GetDevice();

    // The built-in BOS stands in for the device's when it is hard-coded.
    ZEL_USB_BOS_DESCRIPTOR header{};
    transfer = CXhciDevice::GetDescriptor(device, usb_desc_type::Bos, 0, 0, &header, kBosHeaderLength);
    const RETURN_CODE headerRead = transfer;
    if (bcdUSB <= kDescriptorReadingLastUsbReleaseWithoutBos)
        return ReturnCodeFailed(headerRead) ? 0 : RETURN_CODE_FAILED;
    if (ReturnCodeFailed(headerRead))
        return headerRead;
    if (!WarningSet(headerRead) && headerRead < kBosHeaderLength) {
        Log().Error("Get BOS descriptor failed.\n");
        return RETURN_CODE_SHORT_READ;
    }
    bool valid = true;
    if (header.bDescriptorType != usb_desc_type::Bos) {
        Log().Error("Invalid BOS descriptor type : 0x%02X\n", header.bDescriptorType);
        valid = false;
    }
    if (header.bLength != kBosHeaderLength) {
        Log().Error("Incorrect BOS descriptor length : 0x%02X\n", header.bLength);
        valid = false;
    }
    if (!valid)
        return RETURN_CODE_FAILED;

    const std::uint16_t total = header.wTotalLength;
    if (total != 0 && total < kBosHeaderLength) {
        Log().Error("BOS descriptor wTotalLength 0x%04X is shorter than its header\n", total);
        return RETURN_CODE_FAILED;
    }
    auto* block = static_cast<ZEL_USB_BOS_DESCRIPTOR*>(CMemWrapper::AllocateMemory(total, true));
    if (block == nullptr) {
        transfer = kNoResources;
        Log().Abort("Not able to allocate memory for BOS descriptor\n");
        return RETURN_CODE_FAILED;
    }
    transfer = CXhciDevice::GetDescriptor(device, usb_desc_type::Bos, 0, 0, block, total);
    const RETURN_CODE code = ShortReadCode(transfer, total);
    if (ReturnCodeFailed(code)) {
        Free(block);
        Log().Error("Get full BOS descriptor failed\n");
        return code;
    }
    const std::uint8_t type = block->bDescriptorType;
    const std::uint8_t length = block->bLength;
    if (type != usb_desc_type::Bos || length != kBosHeaderLength) {
        if (type != usb_desc_type::Bos)
            Log().Error("Invalid BOS descriptor type : 0x%02X\n", type);
        if (length != kBosHeaderLength)
            Log().Error("Invalid BOS descriptor length : 0x%02X\n", length);
        Free(block);
        return RETURN_CODE_FAILED;
    }
    *out = block;
    return transfer;
}

bool CXhciHelper::IsCorrectDeviceSpeed(ZELE_USB_DEVICE_SPEED expected, bool report)
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr)
        return false;
    ZELE_USB_DEVICE_SPEED actual = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb())
        device->GetDeviceSpeed(&actual);
    else
        actual = DebugCapGetDeviceSpeed();
    if (actual == expected)
        return true;
    if (report)
        Log().Abort("Device Speed mis-match!  \n     Expected Speed: %s\n     Actual Speed: %s\n",
                    DeviceSpeedName(expected), DeviceSpeedName(actual));
    return false;
}

bool CXhciHelper::IsCorrectDeviceSpeed(TS_DEVICE_TYPE expected, bool report)
{
    CXhciDevice* device = GetDevice();
    if (DebugCapRequiresUsb() && device == nullptr)
        return expected == TS_DEVICE_TYPE_NONE;
    TS_DEVICE_TYPE actual = TS_DEVICE_TYPE_ANY_DEVICE;
    if (!DebugCapNoUsb() && device != nullptr)
        device->GetDeviceType(actual);
    const bool match =
        expected == TS_DEVICE_TYPE_ANY_DEVICE || CXhciTestServices::DoesDeviceTypeMatch(expected, actual);
    if (!match && report)
        Log().Abort("Device Type mis-match:\n     Expected Type: %s\n     Actual Type: %s\nCannot run selected test.",
                    DeviceTypeName(expected), DeviceTypeName(actual));
    return match;
}

RETURN_CODE CXhciHelper::CheckStringDescriptor(unsigned char index, const char* name, bool required)
{
    return ZelDevice_TestStringDescriptor(index, basic_sv_wrapper<char>(name), required);
}

bool CXhciHelper::SkipTest()
{
    constexpr std::uint16_t kSkippedVendor = 0x1B73;
    constexpr std::uint16_t kSkippedXhciVersion = 0x0095;
    if (m_HostVendorID == kSkippedVendor && m_HostRevision == 0 && m_HostXhciVersion == kSkippedXhciVersion) {
        Log().Abort("This test is not supported with this host configuration.");
        return true;
    }
    return false;
}

RETURN_CODE CXhciHelper::DisplayOtherTestsToRun()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr)
        return 0;
    const CXhciDevice::ClassFlags flags = device->GetClassFlags();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device->GetDeviceType(type);
    // The further suites a device's classes call for, in the order they are suggested.
    const std::pair<bool, const char*> suggestions[] = {
        {flags.hid, "Please run HID Tests on this device"},
        {flags.uac3, "Please run Audio Tests on this device"},
        {IsHubType(type), "Please run Hub Tests on this device"},
        {flags.pd, "Please run Power Delivery Tests on this device"},
        {flags.otg, "Please run OTG Tests on this device"},
        {flags.uvc, "Please run UVC Tests on this device"},
        {flags.phdc, "Please run PHDC Tests on this device"},
        {flags.mscBot, "Please run MSC Tests on this device"},
        {flags.mscUasp, "Please run UASP Tests on this device"},
        {flags.cbaf, "Please run CBAF Tests on this device"},
        {flags.billboard, "Please run Billboard Tests on this device"},
        {flags.auth, "Please run USB Authentication Tests on this device"},
        {flags.bridge, "Please run USB Type-C\u2122 Bridge Tests on this device"},
    };
    CUserInput& input = *CAppState::UserInput();
    for (const auto& [set, text] : suggestions)
        if (set)
            input.ShowInfo(EUIMode::Modal, 15000, text, true, "", EUIEmphasis::None,
                           gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    return 0;
}

RETURN_CODE CXhciHelper::GetDriverEventStatus(CDriverEvent& event, bool tolerant)
{
    return event.GetStatus(
        [](unsigned int status, bool decodeTolerant) {
            return CTSInterface::DecodeAsyncReadWriteStatus(status, decodeTolerant);
        },
        tolerant);
}
