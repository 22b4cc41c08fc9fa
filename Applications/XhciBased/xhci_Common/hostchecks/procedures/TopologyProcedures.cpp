/*
 * Searches and re-enumerates the device tree through the test services object that the global
 * helper holds. Enumerating the controller frees its device objects, so a pointer taken before is
 * dead afterwards, and the code finds the device again by its place, its identity or a new search.
 * The compliance device searches build on one another: a lookup by kind, a speed change, a
 * re-enumeration and a second lookup, repeated a limited number of times. Errors come back as
 * null, as a return code or as a thrown ZelRunTimeException, so a caller must know which of them
 * its function uses.
 */
#include "hostchecks/procedures/TopologyProcedures.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/UsbDescriptors.h"
#include "buskit/DriverEvent.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/MemWrapper.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostchecks/suite/DeviceSelection.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <array>

namespace {

// Tells a BOS that was read but holds no usable SuperSpeed capability from a BOS that could not be
// read.
constexpr RETURN_CODE kNotFound = 0x8000400Cu;
constexpr std::uint16_t kSuperSpeedHubLength = 12;
constexpr std::uint16_t kUsb2HubLength = 71;
// The port count is byte 2 in both the USB 2 and the SuperSpeed hub descriptor, so one offset
// serves both.
constexpr std::size_t kPortCountOffset = 2;
constexpr std::uint8_t kTopologyProceduresSuperSpeedPlusCapability = 10;
constexpr std::uint8_t kTopologyProceduresSuperSpeedCapability = 3;
constexpr std::uint8_t kTopologyProceduresLtmCapable = 1u << 1;
constexpr std::size_t kTopologyProceduresDeviceDescriptorLength = 18;

enum : unsigned { TopologyProceduresReqBos = 71, TopologyProceduresReqBosCapabilities = 165, ReqSuperSpeedCapability = 176 };

constexpr std::uint32_t kReEnumerateWaitMs = 15000;
// Shared by the tunneled search and the topology check, so changing it also changes how often the
// operator is asked to try again.
constexpr int kAttempts = 3;

CXhciTestServices& Services()
{
    // Fetched anew on each call and not cached; a caller may use the reference without a null
    // check because a missing object throws here.
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    if (services == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error: no xHCI test services.");
    return *services;
}

// Enumerating the controller again frees every device: the device under test
// is let go first and found again at its place afterwards (none when it is gone).
RETURN_CODE ReEnumerate(CXhciTestServices& services)
{
    CXhciHelper& helper = *XhciHelper();
    const bool hadDevice = helper.GetDevice() != nullptr;
    unsigned char rootPort = 0;
    unsigned int route = 0;
    // The place has to be read before the device is let go, since root port and route are all that
    // FindDevice gets below.
    helper.GetDeviceLocation(rootPort, route);
    helper.SetDevice(nullptr);
    const RETURN_CODE code = services.Enumerate(EnumAnyPeripheral, PromptWhenConfigured, kReEnumerateWaitMs);
    // Runs even when Enumerate failed, so the helper gets whatever is now at the old place. The
    // callers here ignore the returned code and judge by searching the tree again.
    if (hadDevice)
        helper.SetDevice(services.FindDevice(rootPort, route));
    return code;
}

// Relies on the order of the speed values: everything from Gen1x1 to Gen2x2 counts, both ends
// included.
bool IsEnhancedSuperSpeed(ZELE_USB_DEVICE_SPEED speed) { return speed >= usb_speed::Gen1x1 && speed <= usb_speed::Gen2x2; }

ZELE_USB_DEVICE_SPEED SpeedOf(CXhciDevice& device)
{
    // The status of GetDeviceSpeed is not looked at; the speed stays unknown when the call does
    // not fill it in.
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    device.GetDeviceSpeed(&speed);
    return speed;
}

// What makes a device the same one after a re-enumeration.
struct Identity {
    // Values start at zero, so one that a getter leaves unfilled compares as zero.
    std::uint16_t vid = 0, pid = 0, serial = 0;
    std::uint8_t parentHubAddress = 0, parentHubPort = 0;
    // Compares all five fields: a device with the same VID and PID but another serial number, or
    // on another hub port, is a different one.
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
    // The helper's existence is tested before it is used. Unlike Services(), this answers null
    // instead of throwing when the helper or its test services are missing.
    if (device == nullptr || !XhciHelperCreated() || XhciHelper()->GetTestServices() == nullptr)
        return nullptr;
    return XhciHelper()->GetTestServices()->GetParentPortForDevice(device);
}

std::pair<std::uint8_t, RETURN_CODE> GetPortCount(CXhciHubDevice* hub, const void* hubDescriptor)
{
    // A null hub stands for the helper's current hub. If there is still none and USB is required,
    // the call ends with a null pointer error before a given descriptor is looked at.
    if (hub == nullptr && XhciHelperCreated())
        hub = XhciHelper()->GetHub();
    if (hub == nullptr && DebugCapRequiresUsb())
        return {0, RETURN_CODE_NULL_POINTER};
    // The caller's buffer must hold at least three bytes; neither its length nor its type is
    // checked.
    if (hubDescriptor != nullptr)
        return {static_cast<const std::uint8_t*>(hubDescriptor)[kPortCountOffset], 0};
    // Without the USB requirement the hub may still be null here, so the speed comes from the
    // debug capability and the hub is not dereferenced. In the other branch the early return above
    // has ruled out null.
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (!DebugCapRequiresUsb())
        speed = static_cast<ZELE_USB_DEVICE_SPEED>(DebugCapGetDeviceSpeed());
    else
        hub->GetDeviceSpeed(&speed);
    const bool superSpeed = speed >= usb_speed::Gen1x1 && speed <= usb_speed::Gen2x2;
    // Sized for the longer USB 2 form, so the SuperSpeed read of 12 bytes fits as well. The speed
    // picks descriptor type and length together, and they must stay paired.
    std::array<std::uint8_t, kUsb2HubLength> descriptor{};
    const RETURN_CODE code =
        CXhciDevice::GetDescriptor(hub, superSpeed ? usb_desc_type::SuperSpeedHub : usb_desc_type::Hub, 0, 0,
                                   descriptor.data(), superSpeed ? kSuperSpeedHubLength : kUsb2HubLength);
    // A failed read gives a count of 0, whatever bytes arrived before the failure.
    return {ReturnCodeFailed(code) ? std::uint8_t{0} : descriptor[kPortCountOffset], code};
}

CXhciDevice* ZelHelper_ReEnumeratePort(CXhciTestServices* services, CXhciDevice** device, bool powerCycle)
{
    if (services == nullptr || device == nullptr || *device == nullptr)
        return nullptr;
    CXhciHelper* helper = XhciHelperCreated() ? XhciHelper() : nullptr;
    // Identity, parent port and the comparison with the helper's device are all taken now, because
    // the old object must not be touched once the port is re-enumerated.
    const Identity wanted = IdentityOf(**device);
    CPort* port = services->GetParentPortForDevice(*device);
    const bool wasDut = helper != nullptr && helper->GetDevice() == *device;
    // The first re-enumeration frees the device: neither the caller nor the
    // helper may keep pointing at it, whatever ends the loop.
    *device = nullptr;
    if (wasDut || port == nullptr)
        if (helper != nullptr)
            helper->SetDevice(nullptr);
    // The caller's pointer is already null at this point, so it loses its device even though
    // nothing was re-enumerated.
    if (port == nullptr) {
        Log().Write(TEST_STATUS_ABORT, "Could not get parent port for device\n");
        return nullptr;
    }
    const char* text = powerCycle
                           ? "Please disconnect device, power cycle and plug the device into the original port.\n"
                           : "Please plug device into the original port and turn on power to device.\n";
    // Number of silent tries before the operator is prompted. With powerCycle the first pass has
    // grace 1 and only re-enumerates; if that fails, grace drops to 0 and the second pass shows
    // the prompt. Without powerCycle the prompt is up before the first try.
    int grace = powerCycle ? 1 : 0;
    bool shown = false;
    CUserInput& input = *CAppState::UserInput();
    CDriverEvent giveUp;
    while (true) {
        if (grace == 0 && !shown) {
            input.ShowInfo(EUIMode::Modal, kPromptNoTimeout, text, true, "", EUIEmphasis::None,
                           gui::EAbortPromptState::ShowIfModalAndExecuting, "");
            shown = true;
        }
        if (!ReturnCodeFailed(giveUp.WaitOnEvent(0))) {
            Log().Error("User aborted while device not ready.");
            break;
        }
        CXhciDevice* found = port->ReEnumerate(DeviceStateConfigured, nullptr, false, false);
        // Another device on the same port is not accepted; the loop goes on until the identity
        // matches in every field.
        if (found != nullptr && IdentityOf(*found) == wanted) {
            *device = found;
            // The helper gets the new object only if it held the old one, so re-enumerating some
            // other device does not change the device under test.
            if (helper != nullptr && wasDut)
                helper->SetDevice(found);
            break;
        }
        if (grace > 0)
            --grace;
    }
    // The prompt stays open across passes and is closed once here, and only if it was shown.
    if (shown)
        input.CloseUserInput(true);
    return *device;
}

bool IsGen2Capable(CXhciDevice* device)
{
    // Reads what the device declares in its BOS, not the speed it runs at, so a capable device on
    // a slower link still gives true.
    CBOSDescriptor bos;
    bos.SetDevice(device);
    const RETURN_CODE code = bos.ReadDescriptors();
    if (ReturnCodeFailed(code))
        throw ZelRunTimeException(CFormattedString("Unable to read BOS descriptors. (Error = 0x%08X)", code),
                                  TEST_STATUS_ABORT);
    return bos.Count(kTopologyProceduresSuperSpeedPlusCapability) > 0;
}

RETURN_CODE Check_LTMCapability(bool* ltmCapable)
{
    // Works on the helper's current device. The caller's flag is written only when the capability
    // is found, so on every error path it keeps its old value; a null pointer is allowed and just
    // skips the write.
    CXhciHelper& helper = *XhciHelper();
    ZelLogger& log = Log();
    ZEL_USB_DEVICE_DESCRIPTOR device{};
    const RETURN_CODE read = ZelCommon_GetDeviceDescriptor(device, helper.GetDevice(), kTopologyProceduresDeviceDescriptorLength);
    if (ReturnCodeFailed(read)) {
        log.Write(TEST_STATUS_ABORT, "Couldn't get Device Descriptor");
        return read;
    }
    // The version is binary coded decimal, hence the hex format: 0x0320 gives 3 and 0x20 and
    // prints as 3.20.
    log.Write(TEST_STATUS_PASS, "USB Version number of device:  %X.%02X", device.bcdUSB >> 8, device.bcdUSB & 0xFF);
    ZEL_USB_BOS_DESCRIPTOR* bos = nullptr;
    const RETURN_CODE code = helper.GetFullBOSDescriptor(&bos, device.bcdUSB, nullptr, nullptr);
    // Hands the BOS block back on each return below, including those from inside the search loop.
    struct Release {
        void* block;
        ~Release() { CMemWrapper::ReleaseMemory(block); }
    } release{bos};
    if (ReturnCodeFailed(code) || bos == nullptr) {
        log.Write(TEST_STATUS_ERROR, "Could not get the Full BOS Descriptor.");
        helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(TopologyProceduresReqBos));
        helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(TopologyProceduresReqBosCapabilities));
        return code;
    }
    std::uint16_t remaining = bos->wTotalLength;
    void* at = bos;
    while ((at = ZelHelper_FindDescriptorType(usb_desc_type::DeviceCapability, at, &remaining)) != nullptr) {
        const auto* capability = static_cast<const std::uint8_t*>(at);
        // Byte 3 is read only if both the descriptor's own length and the bytes left in the BOS
        // cover it; a shorter one is passed over and the search goes on. In byte 3, bit 1 is the
        // LTM flag: 0x02 gives true, 0x00 gives false.
        if (capability[0] >= 4 && remaining >= 4 && capability[2] == kTopologyProceduresSuperSpeedCapability) {
            if (ltmCapable != nullptr)
                *ltmCapable = (capability[3] & kTopologyProceduresLtmCapable) != 0;
            return code;
        }
    }
    log.Write(TEST_STATUS_ERROR, "No BOS SuperSpeed Device Capability Descriptor found.");
    helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(ReqSuperSpeedCapability));
    return kNotFound;
}

void PrintDeviceTopology()
{
    CXhciTestServices& services = Services();
    ZelLogger& log = Log();
    // The walk's position is kept by the services object and not here, so a caller that is in the
    // middle of its own walk must not continue it after this call.
    for (CXhciDevice* device = services.FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE); device != nullptr;
         device = services.FindNextDevice()) {
        TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
        device->GetDeviceType(type);
        const CPort* root = services.GetRootPortForDevice(device);
        // A device without a root port is listed with port number 0.
        log.Info("\nDevice speed:%s   \n\tIsTestDevice:%d    \n\tIsHubDevice:%d  \n\tRouteString 0x%x\n\n\tHostPortNumber "
                 "%d\n",
                 DeviceSpeedString(SpeedOf(*device)), device->GetClassFlags().usbCompliance ? 1 : 0,
                 IsHubType(type) ? 1 : 0, device->GetRouteString(), root != nullptr ? root->GetPortNumber() : 0);
        if (const auto* mutt = dynamic_cast<const CXhciTestDevice*>(device);
            mutt != nullptr && mutt->GetKind() <= TestDeviceKind040E)
            log.Info("\n\tMUTT firmware version is %x\n", mutt->GetDeviceRelease());
    }
    FlushOutput(false);
}

CXhciDevice* FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE kind)
{
    CXhciTestServices& services = Services();
    ZelLogger& log = Log();
    for (CXhciDevice* device = services.FindFirstDevice(kind); device != nullptr; device = services.FindNextDevice()) {
        // Two filters: devices that are not test devices are skipped silently, while test devices
        // without the compliance flag are logged and passed over.
        if (dynamic_cast<CXhciTestDevice*>(device) == nullptr)
            continue;
        if (device->GetClassFlags().usbCompliance) {
            log.Info("Found Norvane Compliance device \n");
            // Starts a walk of its own, which is harmless here because the function returns
            // straight afterwards.
            PrintDeviceTopology();
            return device;
        }
        log.Info("Found non-Compliance device \n");
    }
    log.Info("Norvane Compliance device not found\n");
    return nullptr;
}

CXhciDevice* FindTunneledComplianceDeviceAndResetIf20(ZELE_USB_DEVICE_SPEED speed)
{
    CXhciTestServices& services = Services();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CXhciDevice* device = FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE_ANY_SS_DEVICE);
        // A search that finds nothing uses up an attempt and does not re-enumerate.
        if (device == nullptr)
            continue;
        // The speed change is tried only on a device below Gen1x1. A nonzero result leads to a
        // re-enumeration that frees the device, so it must be searched for again before its speed
        // is read.
        if (SpeedOf(*device) < usb_speed::Gen1x1 && ChangeMUTTSpeed(device, speed) != 0) {
            ReEnumerate(services);
            device = FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE_ANY_SS_DEVICE);
            if (device == nullptr)
                continue;
        }
        // Any Enhanced SuperSpeed speed is good enough, even if it differs from the speed asked
        // for.
        if (IsEnhancedSuperSpeed(SpeedOf(*device))) {
            Log().Info("Compliance device speed sucessfully changed to SS.");
            return device;
        }
        Log().Info("Compliance device still at 2.0 speed.");
    }
    return nullptr;
}

int FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE kind, ZELE_USB_DEVICE_SPEED speed)
{
    // A zero result tells the caller there is nothing to re-enumerate for, so a low-speed request
    // leaves any MUTT as it is.
    if (kind == TS_DEVICE_TYPE_LS_DEVICE)
        return 0;
    CXhciTestDevice* mutt = Services().FindFirstMUTT();
    return mutt != nullptr ? ChangeMUTTSpeed(mutt, speed) : 0;
}

int FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE kind, ZELE_USB_DEVICE_SPEED speed, std::uint8_t hubDepth)
{
    if (kind == TS_DEVICE_TYPE_LS_DEVICE)
        return 0;
    CXhciTestServices& services = Services();
    // Stops at the first MUTT at the wanted depth; further ones at that depth are not touched.
    for (CXhciTestDevice* mutt = services.FindFirstMUTT(); mutt != nullptr; mutt = services.FindNextMUTT())
        if (CalcHubDepthFromRouteString(mutt->GetRouteString()) == hubDepth)
            return ChangeMUTTSpeed(mutt, speed);
    return 0;
}

CXhciDevice* VerifyDeviceTopologyAnyHubDepth(ZELE_USB_DEVICE_SPEED speed)
{
    CXhciTestServices& services = Services();
    const TS_DEVICE_TYPE kind = DeviceTypeForSpeed(speed);
    int failures = 0;
    while (true) {
        // This first lookup demands the exact speed. After a speed change below, a compliance
        // device of the matching kind is enough.
        if (CXhciDevice* device = FindComplianceDeviceAnyHubDepth(kind); device != nullptr && SpeedOf(*device) == speed)
            return device;
        if (FindMUTTAndChangeSpeedIfNecessary(kind, speed) != 0) {
            ReEnumerate(services);
            if (CXhciDevice* device = FindComplianceDeviceAnyHubDepth(kind); device != nullptr)
                return device;
        }
        // With three attempts, the first and second failure lead to the prompt and the third
        // returns null without asking again.
        if (++failures >= kAttempts)
            return nullptr;
        // Starts as false, so a prompt that ends without an answer counts as an abort.
        bool tryAgain = false;
        CAppState::UserInput()->BooleanChoice(EUIMode::Modal, kPromptNoTimeout,
                                              CFormattedString("Test requires %s Speed Test Device",
                                                               DeviceSpeedString(speed))
                                                  .Text(),
                                              &tryAgain, "Try Again", "Abort Test",
                                              gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        if (!tryAgain)
            return nullptr;
        ReEnumerate(services);
    }
}

CPort* GetAccessibleUSPort(CXhciDevice& start)
{
    CXhciTestServices& services = Services();
    // Climbs one hub per pass. For a device behind one hub, with no accessible port of its own,
    // the second pass looks at the hub, finds the root above it and returns the root port the hub
    // hangs on.
    CXhciDevice* device = &start;
    while (true) {
        CDeviceNode* node = device->GetDeviceNode();
        if (node == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid device node (NULL)");
        CDeviceNode* parent = node->GetParent();
        if (parent == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid parent node for device (NULL)");
        // Must come before the hub test, because the root ends the climb while any other parent
        // that is not a SuperSpeed hub throws.
        if (parent->GetDeviceType() == TS_DEVICE_TYPE_XHCI_ROOT)
            return services.GetRootPortForDevice(device);
        if (!IsSuperSpeedHubType(parent->GetDeviceType()))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Expected parent device to be Enhanced SS Hub.");
        if (DeviceHasAccessibleUSPort(*device))
            return services.GetParentPortForDevice(device);
        // The cast gives null both for a node without a device and for a device that is not a hub;
        // it is checked here because the next pass dereferences the pointer.
        device = dynamic_cast<CXhciHubDevice*>(parent->GetDevice());
        if (device == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Parent is not a hub.");
        FlushOutput(false);
    }
}
