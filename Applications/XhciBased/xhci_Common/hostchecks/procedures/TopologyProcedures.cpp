#include "hostchecks/procedures/TopologyProcedures.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/DriverEvent.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "groundwork/MemWrapper.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <array>

namespace {

constexpr RETURN_CODE kNullPointer = 0x80008008u;
constexpr RETURN_CODE kNotFound = 0x8000400Cu;
constexpr std::uint8_t kSuperSpeedHubDescriptor = 0x2A;
constexpr std::uint8_t kUsb2HubDescriptor = 0x29;
constexpr std::uint16_t kSuperSpeedHubLength = 12;
constexpr std::uint16_t kUsb2HubLength = 71;
constexpr std::size_t kPortCountOffset = 2;
constexpr std::uint8_t kSuperSpeedPlusCapability = 10;
constexpr std::uint8_t kDeviceCapabilityType = 0x10;
constexpr std::uint8_t kSuperSpeedCapability = 3;
constexpr std::uint8_t kLtmCapable = 1u << 1;
constexpr std::size_t kDeviceDescriptorLength = 18;
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

enum : unsigned { ReqBos = 71, ReqBosCapabilities = 165, ReqSuperSpeedCapability = 176 };

ZelLogger& Log() { return *CAppState::Log(); }

// What makes a device the same one after a re-enumeration.
struct Identity {
    std::uint16_t vid = 0, pid = 0, serial = 0;
    std::uint8_t parentHubAddress = 0, parentHubPort = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const CXhciDevice& device)
{
    Identity identity;
    device.GetVidPidSerialNumber(&identity.vid, &identity.pid, &identity.serial);
    device.GetParentHubAddress(&identity.parentHubAddress);
    device.GetParentHubPort(&identity.parentHubPort);
    return identity;
}

} // namespace

CPort* GetParentPortObject(CXhciDevice* device)
{
    if (device == nullptr || !XhciHelperCreated() || XhciHelper()->GetTestServices() == nullptr)
        return nullptr;
    return XhciHelper()->GetTestServices()->GetParentPortForDevice(device);
}

std::pair<std::uint8_t, RETURN_CODE> GetPortCount(CXhciHubDevice* hub, const void* hubDescriptor)
{
    if (hub == nullptr && XhciHelperCreated())
        hub = XhciHelper()->GetHub();
    if (hub == nullptr && DebugCapRequiresUsb())
        return {0, kNullPointer};
    if (hubDescriptor != nullptr)
        return {static_cast<const std::uint8_t*>(hubDescriptor)[kPortCountOffset], 0};
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (!DebugCapRequiresUsb())
        speed = static_cast<ZELE_USB_DEVICE_SPEED>(DebugCapGetDeviceSpeed());
    else
        hub->GetDeviceSpeed(&speed);
    const bool superSpeed = speed >= usb_speed::Gen1x1 && speed <= usb_speed::Gen2x2;
    std::array<std::uint8_t, kUsb2HubLength> descriptor{};
    const RETURN_CODE code =
        CXhciDevice::GetDescriptor(hub, superSpeed ? kSuperSpeedHubDescriptor : kUsb2HubDescriptor, 0, 0,
                                   descriptor.data(), superSpeed ? kSuperSpeedHubLength : kUsb2HubLength);
    return {ReturnCodeFailed(code) ? std::uint8_t{0} : descriptor[kPortCountOffset], code};
}

CXhciDevice* ZelHelper_ReEnumeratePort(CXhciTestServices* services, CXhciDevice** device, bool powerCycle)
{
    if (services == nullptr || device == nullptr || *device == nullptr)
        return nullptr;
    CXhciHelper* helper = XhciHelperCreated() ? XhciHelper() : nullptr;
    const Identity wanted = IdentityOf(**device);
    CPort* port = services->GetParentPortForDevice(*device);
    const bool wasDut = helper != nullptr && helper->GetDevice() == *device;
    // The first re-enumeration frees the device: neither the caller nor the
    // helper may keep pointing at it, whatever ends the loop.
    *device = nullptr;
    if (wasDut || port == nullptr)
        if (helper != nullptr)
            helper->SetDevice(nullptr);
    if (port == nullptr) {
        Log().Write(TEST_STATUS_ABORT, "Could not get parent port for device\n");
        return nullptr;
    }
    const char* text = powerCycle
                           ? "Please disconnect device, power cycle and plug the device into the original port.\n"
                           : "Please plug device into the original port and turn on power to device.\n";
    int grace = powerCycle ? 1 : 0;
    bool shown = false;
    CUserInput& input = *CAppState::UserInput();
    CDriverEvent giveUp;
    while (true) {
        if (grace == 0 && !shown) {
            input.ShowInfo(EUIMode::Modal, kNoTimeout, text, true, "", EUIEmphasis::None,
                           gui::EAbortPromptState::ShowIfModalAndExecuting, "");
            shown = true;
        }
        if (!ReturnCodeFailed(giveUp.WaitOnEvent(0))) {
            Log().Error("User aborted while device not ready.");
            break;
        }
        CXhciDevice* found = port->ReEnumerate(DeviceStateConfigured, nullptr, false, false);
        if (found != nullptr && IdentityOf(*found) == wanted) {
            *device = found;
            if (helper != nullptr && wasDut)
                helper->SetDevice(found);
            break;
        }
        if (grace > 0)
            --grace;
    }
    if (shown)
        input.CloseUserInput(true);
    return *device;
}

bool IsGen2Capable(CXhciDevice* device)
{
    CBOSDescriptor bos;
    bos.SetDevice(device);
    const RETURN_CODE code = bos.ReadDescriptors();
    if (ReturnCodeFailed(code))
        throw ZelRunTimeException(CFormattedString("Unable to read BOS descriptors. (Error = 0x%08X)", code),
                                  TEST_STATUS_ABORT);
    return bos.Count(kSuperSpeedPlusCapability) > 0;
}

RETURN_CODE Check_LTMCapability(bool* ltmCapable)
{
    CXhciHelper& helper = *XhciHelper();
    ZelLogger& log = Log();
    ZEL_USB_DEVICE_DESCRIPTOR device{};
    const RETURN_CODE read = ZelCommon_GetDeviceDescriptor(device, helper.GetDevice(), kDeviceDescriptorLength);
    if (ReturnCodeFailed(read)) {
        log.Write(TEST_STATUS_ABORT, "Couldn't get Device Descriptor");
        return read;
    }
    log.Write(TEST_STATUS_PASS, "USB Version number of device:  %X.%02X", device.bcdUSB >> 8, device.bcdUSB & 0xFF);
    ZEL_USB_BOS_DESCRIPTOR* bos = nullptr;
    const RETURN_CODE code = helper.GetFullBOSDescriptor(&bos, device.bcdUSB, nullptr, nullptr);
    struct Release {
        void* block;
        ~Release() { CMemWrapper::ReleaseMemory(block); }
    } release{bos};
    if (ReturnCodeFailed(code) || bos == nullptr) {
        log.Write(TEST_STATUS_ERROR, "Could not get the Full BOS Descriptor.");
        helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(ReqBos));
        helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(ReqBosCapabilities));
        return code;
    }
    std::uint16_t remaining = bos->wTotalLength;
    void* at = bos;
    while ((at = ZelHelper_FindDescriptorType(kDeviceCapabilityType, at, &remaining)) != nullptr) {
        const auto* capability = static_cast<const std::uint8_t*>(at);
        if (capability[0] >= 4 && remaining >= 4 && capability[2] == kSuperSpeedCapability) {
            if (ltmCapable != nullptr)
                *ltmCapable = (capability[3] & kLtmCapable) != 0;
            return code;
        }
    }
    log.Write(TEST_STATUS_ERROR, "No BOS SuperSpeed Device Capability Descriptor found.");
    helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(ReqSuperSpeedCapability));
    return kNotFound;
}
