/*
 * Builds the list of devices and hubs that suit a test type, lets the operator or a preset vendor
 * and product ID pick one, and registers the pick with the shared helper object.
 * SelectDeviceUnderTest drives this: it gathers candidates, prompts, reads the USB release, sets
 * the hub mode where needed and registers the device last. A null device with a true result means
 * the tests run on the host itself. When no candidate exists, the speeds noted during the scan
 * decide which explanation is logged. DeviceHasAccessibleUSPort stands apart and works from the
 * device tree.
 */
#include "hostchecks/suite/DeviceSelection.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/logging/DeviceInfoLog.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/services/XhciTestServices.h"
#include "hostprobe/tree/DeviceNode.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Highest bcdUSB value still treated as USB 2: 0x0210 falls below it, 0x0300 above.
constexpr std::uint32_t kDeviceSelectionLastUsb2Release = 0x02FF;
constexpr const char* kHostOnly = "HOST ONLY";

// Judges by the release in the descriptor, not by the running speed, so a device reporting 0x0210
// counts as USB 2 here.
bool Usb2(const CXhciDevice& device) { return device.GetBcdUSB() <= kDeviceSelectionLastUsb2Release; }

// Affects just the prompt wording. It is wider than HostFirst because TestTypeHubOrHostOnly also
// offers the host, but at the end of the list.
bool HostOption(EZelTestTypes type)
{
    return type == TestTypeLink || type == TestTypeHubOrHostOnly || type == TestTypeTypeCFunctionalLink;
}

// Types 14 and 24 offer the host ports as the first entry.
bool HostFirst(EZelTestTypes type) { return type == TestTypeLink || type == TestTypeTypeCFunctionalLink; }

// Types without a case of their own, such as TestTypeUsb, accept whatever device the scan finds.
bool DeviceQualifies(EZelTestTypes type, const CXhciDevice& device)
{
    const CXhciDevice::ClassFlags f = device.GetClassFlags();
    switch (type) {
    case TestTypeUsb2Device: return Usb2(device);
    case TestTypeEnhancedSuperSpeedDevice: return !Usb2(device);
    case TestTypeHid: return f.hid;
    case TestTypeMscBot: return f.mscBot;
    case TestTypeUvc: return f.uvc;
    case TestTypeMscUasp: return f.mscUasp;
    case TestTypeBillboard: return f.billboard;
    case TestTypeTypeCBridge: return f.bridge;
    case TestTypeTypeCAuthBridge: return f.auth || f.acb;
    case TestTypeComplianceDevice: return f.usbCompliance;
    default: return true;
    }
}

// Filters hubs separately from devices, since a type can treat the two differently:
// TestTypeComplianceDevice turns down hubs, yet they are still walked and their speeds noted. The
// default is not reached for the DevicesOnly types, whose scan ends before the hubs.
bool HubQualifies(EZelTestTypes type, const CXhciDevice& hub)
{
    const CXhciDevice::ClassFlags f = hub.GetClassFlags();
    switch (type) {
    case TestTypeUsb2Device:
    case TestTypeUsb2Hub: return Usb2(hub);
    case TestTypeEnhancedSuperSpeedDevice:
    case TestTypeEnhancedSuperSpeedHub:
    case TestTypeLink:
    case TestTypeHubOrHostOnly: return !Usb2(hub);
    case TestTypeBillboard: return f.billboard;
    case TestTypeTypeCBridge: return f.bridge;
    case TestTypeTypeCAuthBridge: return f.auth || f.acb;
    case TestTypeComplianceDevice: return false;
    default: return true;
    }
}

// For the types listed as false the device walk is skipped, so their speed flags come from hubs
// alone.
bool ScansDevices(EZelTestTypes type)
{
    switch (type) {
    case TestTypeUsb2Hub:
    case TestTypeEnhancedSuperSpeedHub:
    case TestTypeLink:
    case TestTypeHubOrHostOnly:
    case TestTypeTypeCFunctionalLink: return false;
    default: return true;
    }
}

bool DevicesOnly(EZelTestTypes type)
{
    return type == TestTypeHid || type == TestTypeMscBot || type == TestTypeUvc || type == TestTypeMscUasp;
}

// Notes the speed in the list's flags; false when it cannot be read.
bool NoteSpeed(CXhciDevice& device, DeviceSelectionList& list)
{
    // Speeds 0 to 2 set one flag and 3 to 6 the other; a higher value sets neither but still
    // returns true, so the device can remain a candidate.
    ZELE_USB_DEVICE_SPEED speed = 0;
    if (!ZelHelper_CheckLegalDeviceSpeed(device, speed))
        return false;
    if (speed <= 2)
        list.lowFullHighSeen = true;
    else if (speed <= 6)
        list.enhancedSpeedSeen = true;
    return true;
}

// Logs the operator's list index, not the position in the device vector, and returns the same pair
// as a missing choice, so SelectDeviceUnderTest stops with false.
std::pair<CXhciDevice*, bool> IndexError(std::uint32_t index, const std::string& label, std::size_t count)
{
    Log().Abort("%s: Invalid index %u for %s.  Should be in the range 0 to %u.", "ZelHelper_PromptUserSelectDevice",
                index, label.c_str(), static_cast<std::uint32_t>(count));
    return {nullptr, false};
}

// "A " or "An " before a label, as it is spoken.
std::string Article(EZelTestTypes type, const std::string& label)
{
    const char first = label.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    // An acronym is spoken letter by letter, so the first string holds letters whose names start
    // with a vowel sound: an acronym starting with H gets "An ", an ordinary word with H gets "A
    // ". U is left out there because its name starts with a consonant sound.
    const char* vowelSounds = RequiredDeviceForTestIsAcronym(type) ? "AEIOFHLMNRSX" : "AEIOU";
    // The test for '\0' is needed because strchr also finds the terminator, which would give an
    // empty label "An ".
    return first != '\0' && std::strchr(vowelSounds, first) != nullptr ? "An " : "A ";
}

// Returns false so that callers can log and fail in one statement.
bool NotFound(EZelTestTypes type, const std::string& label)
{
    Log().Abort("%swas not found.  Please make sure that you have one plugged in to the Compliance Host.",
                (Article(type, label) + label + " ").c_str());
    return false;
}

// Stores the release in the helper's shared pointers block when there is one. A missing block is
// not a failure; a failed read, shown by the top bit of the return code, is.
bool ReadRelease(CXhciDevice* device)
{
    std::uint16_t bcd = 0;
    if ((ZelHelper_BCDUSBofDevice(device, &bcd) & 0x80000000u) != 0) {
        Log().Abort("Unable to retrieve USB version from device under test.");
        return false;
    }
    if (UsbZelPointers* pointers = XhciHelper()->Pointers())
        pointers->m_bcdUSB = bcd;
    return true;
}

// Asks only for a hub with multiple transaction translators; for other devices it returns without
// touching the enumeration mode.
void ChooseTTMode(CXhciDevice* device)
{
    auto* hub = dynamic_cast<CXhciHubDevice*>(device);
    if (hub == nullptr || !hub->MultipleTT())
        return;
    CUserInput& input = *CAppState::UserInput();
    bool multi = false;
    input.BooleanChoice(EUIMode::Modal, kPromptNoTimeout, "Select the operating mode for the hub during test.\n", &multi,
                        "Multi TT", "Single TT", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    // Multi TT needs both a completed prompt and that choice. A prompt that ends without a result
    // therefore selects single TT.
    if (input.ReturnedResult() && multi)
        services->EnableMultiTTEnumeration();
    else
        services->DisableMultiTTEnumeration();
}

// Final step of a selection. The speed is read before SetDevice, so a failure here leaves the
// helper's previous device in place.
bool Select(const std::string& label, CXhciDevice* device)
{
    ZELE_USB_DEVICE_SPEED speed = 0;
    if ((device->GetDeviceSpeed(&speed) & 0x80000000u) != 0) {
        Log().Abort("Unable to get device speed.");
        return false;
    }
    Log().Info("%sUnder Test is operating at %s.", (label + " ").c_str(), DeviceSpeedName(speed));
    XhciHelper()->SetDevice(device);
    ZelHelper_LogDeviceInfo();
    return true;
}

} // namespace

// NoteSpeed drops a device on false and the scan goes on, so one unreadable device does not end
// the selection.
bool ZelHelper_CheckLegalDeviceSpeed(CXhciDevice& device, ZELE_USB_DEVICE_SPEED& speed)
{
    if ((device.GetDeviceSpeed(&speed) & 0x80000000u) != 0) {
        Log().Write(TEST_STATUS_WARNING, "Couldn't get device speed.  Ignoring device.");
        return false;
    }
    return true;
}

DeviceSelectionList ZelHelper_GetDeviceSelectionList(EZelTestTypes type)
{
    DeviceSelectionList list;
    // The vector is created before the services check, so callers may dereference devices even
    // when the list comes back early. The deleter frees the vector and leaves the devices it
    // points to alone.
    list.devices = {new std::vector<CXhciDevice*>(), [](std::vector<CXhciDevice*>* v) { delete v; }};
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    if (services == nullptr)
        return list;
    // NoteSpeed runs before the type filter on purpose: devices that do not qualify still set the
    // speed flags, which SelectDeviceUnderTest needs to explain an empty list.
    if (ScansDevices(type)) {
        for (CXhciDevice* d = services->FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE); d != nullptr;
             d = services->FindNextDevice())
            if (NoteSpeed(*d, list) && DeviceQualifies(type, *d))
                list.devices->push_back(d);
    }
    if (DevicesOnly(type))
        return list;
    for (CXhciHubDevice* hub = services->FindFirstHub(); hub != nullptr; hub = services->FindNextHub())
        if (NoteSpeed(*hub, list) && HubQualifies(type, *hub))
            list.devices->push_back(hub);
    return list;
}

void LogTestsRunOnHostPorts(EZelTestTypes type)
{
    // The link names carry their own trailing space, so other types log a line starting directly
    // with "Tests".
    const char* kind = type == TestTypeLink                  ? "Link "
                       : type == TestTypeTypeCFunctionalLink ? "USB Type - C Functional "
                                                             : "";
    Log().Write(TEST_STATUS_PASS, kSelectionFormat, "%sTests will run on Host Ports.", kind);
}

// Entries follow the order of devices, shifted by one when the host comes first. With two devices
// and HostFirst, entry 0 is the host and entry 2 maps to devices[1]. A preset ID match returns
// before the prompt is shown.
std::pair<CXhciDevice*, bool> ZelHelper_PromptUserSelectDevice(EZelTestTypes type,
                                                               const std::vector<CXhciDevice*>& devices,
                                                               bool skipPreselection, std::uint16_t vendorId,
                                                               std::uint16_t productId)
{
    const std::string label = DeviceUnderTestLabel(type, false);
    const CFormattedString prompt =
        type == TestTypeTypeCAuthBridge
            ? CFormattedString("Please select %s connected to Unit Under Test", label.c_str())
            : CFormattedString("Please select %s%s to test", label.c_str(), HostOption(type) ? " or Host" : "");

    std::vector<CSafeString> entries;
    if (HostFirst(type)) {
        CTSInterface* driver = XhciHelper()->GetTestServices()->GetTSInterface();
        // Takes ownership of the returned character array, which is released with delete[] at the
        // end of this block.
        const std::unique_ptr<char[]> id(driver != nullptr ? driver->GetHostControllerID() : nullptr);
        entries.emplace_back(std::string("Host: ++") + (id ? id.get() : ""));
    }
    for (CXhciDevice* device : devices) {
        // Checked here for the whole vector, so the later loops and the caller can dereference
        // each entry.
        if (device == nullptr)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInternal Error: NULL device.", __FILE__,
                                         __LINE__, "ZelHelper_PromptUserSelectDevice");
        // A device without display text still gets an entry; skipping it would shift the indexes
        // against devices.
        const char* text = nullptr;
        device->GetDisplayString(text, false);
        entries.emplace_back(text != nullptr && *text != '\0' ? text : "<Unknown Device>");
    }
    // Appended after the devices, so its index equals devices.size(): with two hubs it is entry 2.
    if (type == TestTypeHubOrHostOnly)
        entries.emplace_back(kHostOnly);

    if (!skipPreselection) {
        CXhciDevice* preselected = nullptr;
        // The loop does not stop at a match, so among devices with the same vendor and product ID
        // the last one wins. The serial number is read but not compared. Without a match the
        // operator is asked.
        for (CXhciDevice* device : devices) {
            std::uint16_t vid = 0, pid = 0, serial = 0;
            device->GetVidPidSerialNumber(&vid, &pid, &serial);
            if (vid == vendorId && pid == productId)
                preselected = device;
        }
        if (preselected != nullptr)
            return {preselected, true};
    }

    CUserInput& input = *CAppState::UserInput();
    // Stays -1 when nothing was picked, which is how the check further down tells a missing choice
    // from an invalid index.
    std::int32_t chosen = -1;
    input.SelectItem(EUIMode::Modal, kPromptNoTimeout, prompt, entries, &chosen, "", "",
                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    const std::size_t n = devices.size();
    if (input.ReturnedResult()) {
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < entries.size())
            Log().Info("User selection from list: \"%s\"", entries[static_cast<std::size_t>(chosen)].get());
        if (type == TestTypeHubOrHostOnly)
            return {nullptr, true};
        std::int64_t position = chosen;
        if (HostFirst(type)) {
            if (chosen == 0) {
                if (n == 0)
                    return IndexError(static_cast<std::uint32_t>(chosen), label, n);
                LogTestsRunOnHostPorts(type);
                return {nullptr, true};
            }
            // Removes the host entry from the count, so entry 1 becomes devices[0].
            position = chosen - 1;
        }
        if (position < 0 || static_cast<std::size_t>(position) >= n)
            return IndexError(static_cast<std::uint32_t>(chosen), label, n);
        Log().Write(TEST_STATUS_PASS, kSelectionFormat, "%s", prompt.Text());
        return {devices[static_cast<std::size_t>(position)], true};
    }
    if (type == TestTypeHubOrHostOnly && chosen >= 0 && static_cast<std::size_t>(chosen) == n)
        return {nullptr, true};
    if (chosen == -1) {
        Log().Abort("No %sselected for testing.", (label + " ").c_str());
        return {nullptr, false};
    }
    return IndexError(static_cast<std::uint32_t>(chosen), label, n);
}

// True means testing can proceed, with a registered device or with the helper's device set to null
// for host-only or device-free runs. False follows a logged abort.
bool SelectDeviceUnderTest(EZelTestTypes type, bool skipPreselection, std::uint16_t vendorId,
                           std::uint16_t productId)
{
    // A suite that needs no device is scanned as TestTypeUsb, so attached devices can still be
    // offered; the prompt and the empty-list handling keep the original type.
    const EZelTestTypes listType = type == TestTypeNoDeviceRequired ? TestTypeUsb : type;
    const DeviceSelectionList list = ZelHelper_GetDeviceSelectionList(listType);
    const std::string label = DeviceUnderTestLabel(type, false);
    CXhciHelper& helper = *XhciHelper();

    if (!list.devices->empty()) {
        const auto [device, chosen] =
            ZelHelper_PromptUserSelectDevice(type, *list.devices, skipPreselection, vendorId, productId);
        if (!chosen)
            return false;
        if (device == nullptr) {
            helper.SetDevice(nullptr);
            return true;
        }
        if (!HostFirst(type)) {
            std::uint16_t vid = 0, pid = 0, serial = 0;
            device->GetVidPidSerialNumber(&vid, &pid, &serial);
            AddReportMeta("Device-Under-Test", CFormattedString("VID=%04X, PID=%04X", vid, pid).Text());
        }
        // Runs before Select, so a device whose release cannot be read is not registered.
        if (!ReadRelease(device))
            return false;
        if (type == TestTypeUsb2Hub)
            ChooseTTMode(device);
        return Select(label, device);
    }

    // Reached only when no candidate qualified. Link types fall back to the host ports, and a
    // device-free suite simply continues.
    switch (type) {
    case TestTypeLink:
    case TestTypeTypeCFunctionalLink:
        LogTestsRunOnHostPorts(type);
        helper.SetDevice(nullptr);
        return true;
    case TestTypeUsb2Device:
    case TestTypeUsb2Hub:
        // The speed message needs proof that only faster devices were seen. With none seen, or a
        // mix, the plain not-found message is used. For TestTypeUsb2Hub the flags reflect hubs
        // alone, so a lone SuperSpeed non-hub device leads to "not found".
        if (list.enhancedSpeedSeen && !list.lowFullHighSeen) {
            Log().Abort("This test suite is designed for low, full, and high speed devices only, but no low, full, "
                        "or high speed devices have been detected.");
            return false;
        }
        return NotFound(type, label);
    case TestTypeEnhancedSuperSpeedDevice:
    case TestTypeEnhancedSuperSpeedHub:
    case TestTypeHubOrHostOnly:
    case TestTypeEnhancedSuperSpeedRequired:
    case TestTypeComplianceDevice:
        if (list.lowFullHighSeen && !list.enhancedSpeedSeen) {
            Log().Abort("This test suite is designed for Enhanced SuperSpeed devices only, but no Enhanced "
                        "SuperSpeed devices have been detected.");
            return false;
        }
        // Comes after the speed check, so a host-only run is accepted here unless just slower hubs
        // were seen.
        if (type == TestTypeHubOrHostOnly) {
            helper.SetDevice(nullptr);
            return true;
        }
        return NotFound(type, label);
    case TestTypeNoDeviceRequired: helper.SetDevice(nullptr); return true;
    default: return NotFound(type, label);
    }
}

// Looks at the parent in the device tree: a root port counts as accessible, while behind a
// SuperSpeed hub the hub's descriptor decides.
bool DeviceHasAccessibleUSPort(CXhciDevice& device)
{
    CDeviceNode* node = device.GetDeviceNode();
    if (node == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid device node (NULL)");
    CDeviceNode* parent = node->GetParent();
    if (parent == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid parent node for device (NULL)");
    const TS_DEVICE_TYPE kind = parent->GetDeviceType();
    if (kind == TS_DEVICE_TYPE_XHCI_ROOT)
        return true;
    if (!IsSuperSpeedHubType(kind))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Expected parent device to be Enhanced SS Hub.");
    auto* hub = dynamic_cast<CXhciHubDevice*>(parent->GetDevice());
    if (hub == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid parent hub (NULL).");
    ZEL_USB_30_HUB_DESCRIPTOR descriptor{};
    const RETURN_CODE read = ZelCommon_GetUsb3HubDescriptor(descriptor, hub, 0);
    // On success the return code is the number of bytes read, so a short descriptor is rejected as
    // well as an error.
    if ((read & 0x80000000u) != 0 || read < sizeof(descriptor))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't get Hub Descriptor for parent hub.");
    // For port 3 the mask is 0x0008, so a DeviceRemovable of 0x0008 gives false and 0x0004 gives
    // true. Testing port >= 16 first also keeps the shift in range for large port numbers.
    const std::uint32_t port = node->GetDeviceNodePort();
    // DeviceRemovable has a bit for ports 1 to 15; a set bit marks a device that cannot be unplugged.
    return port >= 16 || (descriptor.DeviceRemovable & (1u << port)) == 0;
}
