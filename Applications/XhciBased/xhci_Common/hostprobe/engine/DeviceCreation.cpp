/*
 * Turns an addressed USB device into a device object tied to its tree node, and finds the speed of
 * whatever sits on a hub port. Configuring reads the device, configuration and BOS descriptors
 * over endpoint 0, collects feature flags in a CDeviceCaps, then branches to the hub or the
 * non-hub creator, and both of those read configuration data again in full. If no object results,
 * the node is removed from its parent's list and the caller's pointer is cleared, so callers must
 * look at that pointer before using the node. Speed detection stands apart and talks to the hub,
 * not to the new device.
 */
#include "hostprobe/engine/XhciTSInterface.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "groundwork/UserAbort.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "internal/Waits.h"

#include <cstring>
#include <memory>

namespace {

using hostprobe::Print;

// Returned by DetectDeviceConnectedToHubPort when a port has no usable device. The hub walk in
// Enumeration.cpp compares against its own constant of the same value, so the two must change
// together.
constexpr std::uint8_t kNoSpeed = 255;
constexpr std::uint8_t kHubClass = 9;
constexpr std::uint8_t kComplianceClass = 0xDC;
constexpr std::uint8_t kBillboardClass = 0x11;
constexpr std::uint8_t kPhdcClass = 0x0F;
// A descriptor type, compared with byte 1 of a descriptor. It has the same value as kHubClass,
// which is compared with class bytes, so the two are not interchangeable.
constexpr std::uint8_t kOtgDescriptor = 9;
// This and the next three values are compared with byte 2 of a device capability descriptor, its
// capability type.
constexpr std::uint8_t kCapabilityPd = 0x06;
constexpr std::uint8_t kCapabilitySuperSpeedPlus = 0x0A;
constexpr std::uint8_t kCapabilityBillboard = 0x0D;
constexpr std::uint8_t kCapabilityAuthentication = 0x0E;
constexpr std::uint8_t kRemoteWakeupAttribute = 0x20;
// Length of the first BOS read, which is needed just to learn wTotalLength before a block for the
// whole set is allocated.
constexpr std::size_t kBosHeader = sizeof(ZEL_USB_BOS_DESCRIPTOR);

// A block of descriptor bytes from CMemWrapper, released on every path.
class DescriptorBlock {
public:
    explicit DescriptorBlock(std::uint32_t size) : m_Block(CMemWrapper::AllocateMemory(size, true)), m_Size(size) {}
    ~DescriptorBlock() { CMemWrapper::ReleaseMemory(m_Block); }
    // Copying is ruled out because two objects holding the same pointer would release the memory
    // twice.
    DescriptorBlock(const DescriptorBlock&) = delete;
    DescriptorBlock& operator=(const DescriptorBlock&) = delete;
    std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(m_Block); }
    std::uint32_t Size() const { return m_Size; }

private:
    void* m_Block;
    std::uint32_t m_Size;
};

// Walks the descriptors of a block, each inside both its bLength and the block.
template <typename Visit>
void ForEachDescriptor(const std::uint8_t* bytes, std::uint32_t length, Visit visit)
{
    // The visitor gets a pointer to the start of a descriptor plus its length, and returns false
    // to end the walk early. For 25 bytes holding descriptors of 9, 9 and 7 bytes, it is called at
    // offsets 0, 9 and 18.
    std::uint32_t offset = 0;
    // Two bytes must remain, the length and the type, so a visitor may read bytes[1] without a
    // check. Anything beyond that has to be checked against the size it is given.
    while (offset + 2 <= length) {
        const std::uint8_t size = bytes[offset];
        // A length of 0 would keep the offset in place and loop forever. A descriptor reaching
        // past the end stops the walk and is not visited in part.
        if (size < 2 || offset + size > length)
            return;
        if (!visit(bytes + offset, size))
            return;
        offset += size;
    }
}

// The low 24 bits of a successful result are taken as the number of bytes moved. With wanted = 32,
// a result of 0x20 passes and 0x19 does not, while 0x40000005 passes because of the warning bit.
bool RequestMoved(RETURN_CODE result, std::uint32_t wanted)
{
    if (status::Failure(result))
        return false;
    // A result with the warning bit counts as a full read.
    return (result & 0x40000000u) != 0 || (result & 0xFFFFFF) >= wanted;
}

// Both values other than None lead CreateDevice to build a CXhciTestDevice; they differ there just
// in the trace message.
enum class ComplianceKind { None, Usb2, SuperSpeed };

// Rules are tried from top to bottom and the first match decides, so their order matters where two
// of them fit the same descriptor.
ComplianceKind ComplianceDeviceKind(const ZEL_USB_DEVICE_DESCRIPTOR& d, ZELE_USB_DEVICE_SPEED speed)
{
    // A lookup result other than 2 settles the answer at once, whatever the device class, and even
    // for a SuperSpeed device.
    if (CTSInterface::SearchFWTable(speed, d.idVendor, d.idProduct) != 2)
        return ComplianceKind::Usb2;
    // The rules below all depend on this class check, so the vendor ids further down do not by
    // themselves make a device a test device.
    if (d.bDeviceClass != kComplianceClass)
        return ComplianceKind::None;
    if (d.bcdUSB == 0x0200 && d.bDeviceSubClass == 1 && d.bDeviceProtocol == 1)
        return ComplianceKind::Usb2;
    // Subclass 1 with protocol 3 is also what the SuperSpeed rule below looks for. Here bcdUSB
    // must be a 2.x value and both ids must match exactly.
    if ((d.bcdUSB == 0x0200 || d.bcdUSB == 0x0201 || d.bcdUSB == 0x0210) && d.bDeviceSubClass == 1 &&
        d.bDeviceProtocol == 3 && d.idProduct == 0x078F && d.idVendor == 0x045E)
        return ComplianceKind::Usb2;
    // This comes before the SuperSpeed rule, so a device with vendor 0x05FF, bcdUSB 0x0320,
    // subclass 1 and protocol 3 ends as Usb2.
    if (d.idVendor == 0x040E || d.idVendor == 0x05FF)
        return ComplianceKind::Usb2;
    if ((d.bcdUSB == 0x0300 || d.bcdUSB == 0x0310 || d.bcdUSB == 0x0320) && d.bDeviceSubClass == 1 &&
        d.bDeviceProtocol == 3)
        return ComplianceKind::SuperSpeed;
    return ComplianceKind::None;
}

// Called once per interface descriptor, alternate settings included, over the configurations that
// could be read. Flags are set here and not cleared, so the result is the union of what the
// interfaces offer.
void ApplyInterfaceRules(const ZEL_USB_INTERFACE_DESCRIPTOR& i, const ZEL_USB_DEVICE_DESCRIPTOR& d, CDeviceCaps& caps,
                         bool& hid, bool& isHub)
{
    switch (i.bInterfaceClass) {
    // The OR keeps a flag set by an earlier interface, since an audio device can list interfaces
    // with different protocols.
    case 0x01: caps.uac3 = caps.uac3 || i.bInterfaceProtocol == 0x30; break;
    case 0x03: hid = true; break;
    // Protocol 0x62 marks USB Attached SCSI, and other protocols fall under mscBot. A drive with
    // one alternate setting for each ends with both flags set.
    case 0x08:
        if (i.bInterfaceProtocol == 0x62)
            caps.mscUasp = true;
        else
            caps.mscBot = true;
        break;
    // Reached for devices whose device class is not hub but which carry a hub interface;
    // CreateDevice then returns null.
    case 0x09: isHub = true; break;
    case 0x0E: caps.uvc = true; break;
    case 0x0F: caps.phdc = true; break;
    case 0x12:
        caps.bridge = true;
        // The interface class alone is not enough for this flag: the device descriptor must also
        // show class 0xDC with subclass 2.
        caps.acb = caps.acb || (d.bDeviceClass == kComplianceClass && d.bDeviceSubClass == 2);
        break;
    case 0xEF: caps.cbaf = caps.cbaf || i.bInterfaceSubClass == 3; break;
    default: break;
    }
}

} // namespace

// Builds the object for a device that is not a hub; the caller takes over the returned pointer. It
// returns null for a missing descriptor or when a hub interface turns up, and both callers treat
// null as failed creation. The flags in caps and isHub are added to what the caller passed, so
// both should start out clear.
CXhciDevice* CXHCITSInterface::CreateDevice(void* ep0Handle, std::uint8_t address,
                                            ZEL_USB_DEVICE_DESCRIPTOR* descriptor, std::uint32_t routeString,
                                            std::uint8_t rootPort, std::uint8_t parentHubAddress,
                                            std::uint8_t parentHubPort, ZELE_USB_DEVICE_SPEED speed,
                                            std::uint8_t slotId, CDeviceCaps& caps, bool& isHub)
{
    if (descriptor == nullptr)
        return nullptr;
    // Compliance devices return before the configuration scan, which leaves caps as the caller
    // handed them in.
    const ComplianceKind compliance = ComplianceDeviceKind(*descriptor, speed);
    if (compliance != ComplianceKind::None) {
        Print(trace_level::Enumeration,
              compliance == ComplianceKind::SuperSpeed ? "Current SS Compliance Device Address:  %u\n"
                                                       : "Current USB 2 Compliance Device Address:  %u\n",
              address);
        return new CXhciTestDevice(this, address, descriptor, speed, routeString, rootPort, parentHubAddress,
                                   parentHubPort, slotId, ep0Handle);
    }
    // The class can be declared for the whole device or per interface; ApplyInterfaceRules covers
    // the second case.
    if (descriptor->bDeviceClass == kPhdcClass)
        caps.phdc = true;
    bool hid = false;
    // A failed or short read ends the scan but not the creation: the device is built from the
    // flags gathered so far.
    for (std::uint8_t index = 0; index < descriptor->bNumConfigurations; ++index) {
        // The fixed header is read first because its wTotalLength gives the size of the
        // configuration with all its interfaces and endpoints.
        ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
        if (status::Failure(USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Configuration, index, sizeof(header),
                                                   &header)))
            break;
        if ((header.bmAttributes & kRemoteWakeupAttribute) != 0)
            caps.remoteWakeup = true;
        if (header.wTotalLength == 0)
            break;
        DescriptorBlock block(header.wTotalLength);
        const RETURN_CODE read =
            USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Configuration, index, block.Size(), block.Bytes());
        // Passing this check lets the walk below use the full block size as its limit.
        if (!RequestMoved(read, block.Size()))
            break;
        ForEachDescriptor(block.Bytes(), block.Size(), [&](const std::uint8_t* bytes, std::uint8_t size) {
            if (bytes[1] == kOtgDescriptor)
                caps.otg = true;
            // The size test comes before the copy, so a descriptor shorter than the structure is
            // not read past its end.
            if (bytes[1] == usb_desc_type::Interface && size >= sizeof(ZEL_USB_INTERFACE_DESCRIPTOR)) {
                ZEL_USB_INTERFACE_DESCRIPTOR interface;
                // Copied out because descriptors are packed back to back, and a pointer into the
                // block need not be aligned for the structure.
                std::memcpy(&interface, bytes, sizeof(interface));
                ApplyInterfaceRules(interface, *descriptor, caps, hid, isHub);
            }
            return true;
        });
    }
    if (isHub)
        return nullptr;
    // One HID interface in a scanned configuration is enough to choose the HID object, even when
    // the device has other interfaces too.
    CXhciDevice* device = hid ? new CXhciHIDDevice(this, address, descriptor, speed, routeString, rootPort,
                                                   parentHubAddress, parentHubPort, slotId, ep0Handle)
                              : new CXhciDevice(this, address, descriptor, speed, routeString, rootPort,
                                                parentHubAddress, parentHubPort, slotId, ep0Handle);
    // Read back for the trace alone. The callers apply the device type from caps after this method
    // returns, so the value printed is the one from construction.
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device->GetDeviceType(type);
    Print(trace_level::Enumeration, "Current Device Address:  %u\n", address);
    Print(trace_level::Enumeration, "DeviceType = %d\n", static_cast<int>(type));
    return device;
}

// Builds the hub object around its status change endpoint, taken as the first endpoint descriptor
// of configuration 0. With hubInterfaceSearch set, endpoints before the first hub class interface
// are passed over. It returns null when the descriptors can't be read, when no endpoint is found
// or when that endpoint doesn't open; otherwise the caller takes over the object.
CXhciHubDevice* CXHCITSInterface::CreateHubDevice(void* ep0Handle, std::uint8_t address,
                                                  ZEL_USB_DEVICE_DESCRIPTOR* descriptor, std::uint32_t routeString,
                                                  std::uint8_t rootPort, std::uint8_t parentHubAddress,
                                                  std::uint8_t parentHubPort, ZELE_USB_DEVICE_SPEED speed,
                                                  std::uint8_t slotId, bool hubInterfaceSearch)
{
    ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
    if (status::Failure(USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Configuration, 0, sizeof(header), &header)) ||
        header.wTotalLength == 0)
        return nullptr;
    DescriptorBlock block(header.wTotalLength);
    if (status::Failure(
            USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Configuration, 0, block.Size(), block.Bytes())))
        return nullptr;

    ZEL_USB_ENDPOINT_DESCRIPTOR endpoint{};
    // Stays zeroed when the speed needs no companion or none follows the endpoint, and is passed
    // to the hub object in that form.
    ZEL_USB_SUPERSPEED_ENDPOINT_COMPANION_DESCRIPTOR companion{};
    // True from the start if no interface search is wanted, so an endpoint is accepted as soon as
    // it appears.
    bool searching = !hubInterfaceSearch;
    bool haveEndpoint = false;
    // At other speeds the walk ends at the endpoint itself.
    const bool wantCompanion = speed == usb_speed::Gen1x1 || speed == usb_speed::Gen2x1;
    // The visitor goes through three stages: waiting for the hub interface, waiting for an
    // endpoint, then looking at one more descriptor. For interface, endpoint, companion at Gen1x1
    // it takes the second and third; at High speed it stops after the second.
    ForEachDescriptor(block.Bytes(), block.Size(), [&](const std::uint8_t* bytes, std::uint8_t size) {
        if (!searching) {
            // Byte 5 is the interface class. The size test in front of it makes that byte part of
            // the descriptor.
            searching = bytes[1] == usb_desc_type::Interface && size >= sizeof(ZEL_USB_INTERFACE_DESCRIPTOR) &&
                        bytes[5] == kHubClass;
            return true;
        }
        if (!haveEndpoint) {
            if (bytes[1] == usb_desc_type::Endpoint && size >= sizeof(endpoint)) {
                std::memcpy(&endpoint, bytes, sizeof(endpoint));
                haveEndpoint = true;
                // True asks for one further descriptor, the possible companion; false ends the
                // walk.
                return wantCompanion;
            }
            return true;
        }
        // Only the descriptor right after the endpoint can be its companion.
        if (bytes[1] == usb_desc_type::SuperSpeedEndpointCompanion && size >= sizeof(companion))
            std::memcpy(&companion, bytes, sizeof(companion));
        return false;
    });
    if (!haveEndpoint)
        return nullptr;
    auto* hub = new CXhciHubDevice(this, address, descriptor, &endpoint, companion, speed, routeString, rootPort,
                                   parentHubAddress, parentHubPort, slotId, ep0Handle);
    Print(trace_level::Enumeration, "Current Device Address:  %u\n", address);
    // A hub without its status change endpoint is of no use to the callers, so the object is
    // deleted here and they see the same null as for unreadable descriptors.
    if (!hub->StatusChangeEndpointOpened()) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "Failed to open hub status change endpoint.");
        delete hub;
        return nullptr;
    }
    return hub;
}

// Completes a device whose slot and endpoint 0 already work. On entry *node must be a node in the
// parent's list; on success it has a linked device, on failure it is null and the node is gone. In
// exerciser mode failed descriptor and configuration requests do not stop creation: the device is
// still built and linked, and ExerciserConfigFailed comes back with it.
RETURN_CODE CXHCITSInterface::ConfigureAndCreateDevice(CDeviceNode* parent, std::uint8_t slotId, CDeviceNode** node,
                                                       std::uint32_t routeString, std::uint8_t rootPort,
                                                       std::uint8_t parentHubAddress, std::uint8_t parentHubPort,
                                                       ZELE_USB_DEVICE_SPEED speed, void* ep0Handle,
                                                       EDeviceState state, std::uint8_t address, EnumType mode)
{
    UserAbortPauseScope pause;
    // The pointer itself is checked before it is followed in the next test.
    if (node == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "NULL device node address.  Configuration aborted.\n!");
        return status::NullPointer;
    }
    if (*node == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "No Device Node provided.  Configuration aborted.\n!");
        return status::NullPointer;
    }
    if (parent == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "NULL parent device node.  Configuration aborted.");
        return status::NullPointer;
    }
    // Kept apart from *node, which the failure path sets to null.
    CDeviceNode* target = *node;
    target->SetDevice(nullptr);
    CXhciDevice* device = nullptr;
    RETURN_CODE result = status::Success;
    const bool exerciser = mode == EnumExerciserTunneledComplianceDevice;

    // Shared exit for failures. With no device it takes the node out of the parent's list, clears
    // *node and returns Failed, whichever step went wrong. EnumerateDevice reads the null pointer
    // as the sign that it must close the endpoint and free the slot itself.
    auto fail = [&](const char* message) {
        if (message != nullptr)
            Print(trace_level::Enumeration, "%s", message);
        if (device == nullptr) {
            hostprobe::LogEntry(TEST_STATUS_PASS, "No device:  deleting node!\n");
            if (parent->GetDeviceNodeList() != nullptr)
                parent->GetDeviceNodeList()->Delete(target);
            result = status::Failed;
            *node = nullptr;
        } else {
            target->SetDevice(device);
            device->SetDeviceNode(target);
            target->SetDeviceNodeRouteString(routeString);
        }
        hostprobe::LogEntry(TEST_STATUS_PASS, "Device configuration failed!\n");
        hostprobe::WaitMs(CAppState::ZelMinimumDisplayUpdateTime());
        FlushOutput(true);
        return result;
    };

    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    // A full speed device may use 8, 16, 32 or 64 byte packets on endpoint 0. The first 8 bytes
    // arrive in one packet in each case and end with bMaxPacketSize0, which must reach the
    // controller before the full read.
    if (speed == usb_speed::Full) {
        if (status::Failure(USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Device, 0, 8, &descriptor)))
            return fail("Unable to get first 8 bytes of Device Descriptor of FS device.\n");
        if (status::Failure(EvaluateContext(ep0Handle, descriptor.bMaxPacketSize0)))
            return fail("EvaluateContext() failed for FS device.\n");
    }
    // In exerciser mode a failed read is accepted. If it left the descriptor zeroed, bcdUSB is 0
    // and the BOS part below is skipped.
    if (status::Failure(USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Device, 0, sizeof(descriptor), &descriptor)) &&
        !exerciser)
        return fail("GetDescriptor(DEVICE) failed.\n");
    // Header of configuration 0; its bConfigurationValue is used to select the configuration and
    // its bmAttributes gives a hub's remote wakeup flag.
    ZEL_USB_CONFIGURATION_DESCRIPTOR configuration{};
    if (status::Failure(USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Configuration, 0, sizeof(configuration),
                                               &configuration))) {
        if (!exerciser)
            return fail("GetDescriptor(CONFIGURATION) failed.\n");
        result = status::ExerciserConfigFailed;
    }
    // The request goes out just for the configured state, because the second operand is not
    // evaluated otherwise.
    if (state == DeviceStateConfigured &&
        status::Failure(USB_XHCI_SetConfiguration(ep0Handle, configuration.bConfigurationValue))) {
        if (!exerciser)
            return fail("SetConfiguration() failed.\n");
        result = status::ExerciserConfigFailed;
    }

    CDeviceCaps caps;
    // Devices that report 0x0200 or lower are not asked for a BOS descriptor; 0x0201, 0x0210 and
    // 0x0320 are.
    if (descriptor.bcdUSB > 0x0200) {
        caps.billboard = descriptor.bDeviceClass == kBillboardClass;
        ZEL_USB_BOS_DESCRIPTOR bos{};
        // The same status variable serves the header read and the full read, so the single check
        // further down reports a failure of either.
        RETURN_CODE read = USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Bos, 0, kBosHeader, &bos);
        std::uint32_t asked = kBosHeader;
        bool full = false;
        if (!status::Failure(read) && bos.wTotalLength != 0) {
            DescriptorBlock block(bos.wTotalLength);
            asked = bos.wTotalLength;
            read = USB_XHCI_GetDescriptor(ep0Handle, usb_desc_type::Bos, 0, block.Size(), block.Bytes());
            full = true;
            if (!status::Failure(read)) {
                // The walk is limited to the bytes that arrived, capped at the block. If 22 of 40
                // bytes came back, descriptors beyond byte 22 are not looked at.
                const std::uint32_t moved = std::min<std::uint32_t>(read & 0xFFFFFF, block.Size());
                ForEachDescriptor(block.Bytes(), moved, [&](const std::uint8_t* bytes, std::uint8_t size) {
                    // Three bytes are needed because the capability type is byte 2.
                    if (bytes[1] == usb_desc_type::DeviceCapability && size >= 3) {
                        caps.pd = caps.pd || bytes[2] == kCapabilityPd;
                        caps.billboard = caps.billboard || bytes[2] == kCapabilityBillboard;
                        caps.auth = caps.auth || bytes[2] == kCapabilityAuthentication;
                    }
                    return true;
                });
            }
        }
        // A failed BOS read is reported but does not end creation. The wording drops the Billboard
        // class from the unknowns when the device class has already settled it.
        if (status::Failure(read)) {
            Print(trace_level::Enumeration, "GetDescriptor(BOS,%d bytes) failed. (Status=%08Xh)\n", static_cast<int>(asked), read);
            const char* detail =
                caps.billboard ? " or whether it supports USB Type-C\u2122 Authentication."
                : full         ? " or USB Type-C\u2122 Authenticaton, or whether it supports the Billboard class."
                               : " or USB Type-C\u2122 Authenticaton, or whether it's supports the Billboard class.";
            Print(trace_level::Enumeration, "Unable to determine if device supports Power Delivery%s\n", detail);
            hostprobe::WaitMs(CAppState::ZelMinimumDisplayUpdateTime());
        }
        FlushOutput(true);
    }

    if (descriptor.bDeviceClass == kHubClass) {
        target->SetDeviceType(HubTypeForSpeed(speed));
        CXhciHubDevice* hub = CreateHubDevice(ep0Handle, address, &descriptor, routeString, rootPort,
                                              parentHubAddress, parentHubPort, speed, slotId, false);
        if (hub != nullptr) {
            if (state == DeviceStateConfigured)
                hub->SetConfigurationValue(configuration.bConfigurationValue);
            // CreateHubDevice does not fill caps, so the flag is taken from the configuration
            // header read earlier.
            caps.remoteWakeup = (configuration.bmAttributes & kRemoteWakeupAttribute) != 0;
            hub->SetDeviceType(caps);
        }
        device = hub;
    } else {
        bool isHub = false;
        device = CreateDevice(ep0Handle, address, &descriptor, routeString, rootPort, parentHubAddress, parentHubPort,
                              speed, slotId, caps, isHub);
        // The node's type follows from the speed, while the device object's own type is set from
        // the collected caps.
        target->SetDeviceType(DeviceTypeForSpeed(speed));
        if (device != nullptr) {
            // Has to come after CreateDevice, which is what fills the interface flags in caps.
            device->SetDeviceType(caps);
            if (state == DeviceStateConfigured)
                device->SetConfigurationValue(configuration.bConfigurationValue);
        }
    }
    if (device == nullptr)
        return fail(nullptr);
    // Node and device point at each other from here on; tree searches reach the device through its
    // node.
    target->SetDevice(device);
    device->SetDeviceNode(target);
    target->SetDeviceNodeRouteString(routeString);
    // The device stays linked although this status is returned, so a caller has to check the node
    // before it frees endpoint or slot.
    if (result == status::ExerciserConfigFailed) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "Device configuration failed!\n");
        hostprobe::WaitMs(CAppState::ZelMinimumDisplayUpdateTime());
        FlushOutput(true);
    }
    *node = target;
    return result;
}

// Variant for a device whose descriptor the caller has already read and adjusted. It neither reads
// the device or BOS descriptor nor sends SetConfiguration, and it ignores the state and mode
// arguments. Its results for *node match ConfigureAndCreateDevice: a linked device on success,
// null with the node deleted on failure.
RETURN_CODE CXHCITSInterface::ConfigureAndCreateDeviceExerciser(
    ZEL_USB_DEVICE_DESCRIPTOR& descriptor, CDeviceNode* parent, std::uint8_t slotId, CDeviceNode** node,
    std::uint32_t routeString, std::uint8_t rootPort, std::uint8_t parentHubAddress, std::uint8_t parentHubPort,
    ZELE_USB_DEVICE_SPEED speed, void* ep0Handle, EDeviceState, std::uint8_t address, EnumType)
{
    UserAbortPauseScope pause;
    if (node == nullptr || *node == nullptr || parent == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_PASS, node == nullptr    ? "NULL device node address.  Configuration aborted.\n!"
                                              : *node == nullptr ? "No Device Node provided.  Configuration aborted.\n!"
                                                                 : "NULL parent device node.  Configuration aborted.");
        return status::NullPointer;
    }
    CDeviceNode* target = *node;
    target->SetDevice(nullptr);
    CDeviceCaps caps;
    bool isHub = false;
    // Hubs are turned away before CreateDevice and share the failure exit below.
    CXhciDevice* device = descriptor.bDeviceClass == kHubClass
                              ? nullptr
                              : CreateDevice(ep0Handle, address, &descriptor, routeString, rootPort, parentHubAddress,
                                             parentHubPort, speed, slotId, caps, isHub);
    if (device == nullptr) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "No device:  deleting node!\n");
        // The node leaves the list before the pointer to it is cleared, so the caller is not left
        // holding a deleted node.
        if (parent->GetDeviceNodeList() != nullptr)
            parent->GetDeviceNodeList()->Delete(target);
        *node = nullptr;
        hostprobe::LogEntry(TEST_STATUS_PASS, "Device configuration failed!\n");
        hostprobe::WaitMs(CAppState::ZelMinimumDisplayUpdateTime());
        FlushOutput(true);
        return status::Failed;
    }
    target->SetDeviceType(DeviceTypeForSpeed(speed));
    device->SetDeviceType(CDeviceCaps{});
    target->SetDevice(device);
    device->SetDeviceNode(target);
    target->SetDeviceNodeRouteString(routeString);
    *node = target;
    return status::Success;
}

// Returns the speed of the device on a hub port, or 255 if there is none, it can't be enabled or
// its speed can't be told. The port is reset if it is connected but not enabled. How the speed is
// then read depends on the hub: sublink data for SuperSpeedPlus, the speed field for Gen1x1, and
// status bits for USB 2 hubs.
std::uint8_t CXHCITSInterface::DetectDeviceConnectedToHubPort(void* hubEp0Handle, std::uint8_t port,
                                                              ZELE_USB_DEVICE_SPEED hubSpeed)
{
    constexpr std::uint32_t kConnection = 1u << 0;
    constexpr std::uint32_t kEnable = 1u << 1;
    constexpr std::uint32_t kReset = 1u << 4;
    constexpr std::uint32_t kLowSpeed = 1u << 9;
    constexpr std::uint32_t kHighSpeed = 1u << 10;
    // Bits 10 to 12, the speed field of a SuperSpeed port. Bit 10 means high speed on a USB 2 hub,
    // so the hub's speed has to be known before these bits are read.
    constexpr std::uint32_t kSuperSpeedSpeedMask = 0x1C00;
    // The upper 16 bits of the word are the change bits: bit 20 is bit 4 of the change half, and
    // bit 21 is its bit 5.
    constexpr std::uint32_t kResetChange = 1u << 20;
    constexpr std::uint32_t kWarmResetChange = 1u << 21;
    constexpr std::uint32_t kResetWaitMs = 50;

    std::uint32_t portStatus = 0;
    auto read = [&] { return USB_XHCI_GetPortStatus(hubEp0Handle, port, sizeof(portStatus), &portStatus); };
    USB_XHCI_ClearPortFeature(hubEp0Handle, C_PORT_CONNECTION, port);
    if (status::Failure(read()) || (portStatus & kConnection) == 0)
        return kNoSpeed;
    // A USB 2 port becomes enabled through a reset. A port that is already enabled is left alone,
    // so its device keeps its state.
    if ((portStatus & kEnable) == 0) {
        USB_XHCI_SetPortFeature(hubEp0Handle, PORT_RESET, port);
        hostprobe::WaitMs(kResetWaitMs);
        if (status::Failure(read()))
            return kNoSpeed;
    }
    // Change bits stay set until they are cleared by request. The status is read again afterwards
    // so that the checks below work on current values.
    if ((portStatus & kEnable) != 0 && (portStatus & (kResetChange | kWarmResetChange)) != 0) {
        if ((portStatus & kResetChange) != 0)
            USB_XHCI_ClearPortFeature(hubEp0Handle, C_PORT_RESET, port);
        if ((portStatus & kWarmResetChange) != 0)
            USB_XHCI_ClearPortFeature(hubEp0Handle, C_BH_PORT_RESET, port);
        if (status::Failure(read()) || (portStatus & kReset) != 0)
            return kNoSpeed;
    }
    // Both bits are needed: a status of 0x3 goes on, while 0x1 means that the reset did not enable
    // the port.
    if ((portStatus & (kConnection | kEnable)) != (kConnection | kEnable))
        return kNoSpeed;
    if (hubSpeed == usb_speed::Gen2x1 || hubSpeed == usb_speed::Gen1x2 || hubSpeed == usb_speed::Gen2x2) {
        // The link's sublink speeds refer to the hub's own SuperSpeedPlus capability.
        std::uint32_t extended[2] = {0, 0};
        const RETURN_CODE extendedRead = USB_XHCI_GetPortExtendedStatus(hubEp0Handle, port, extended);
        if (status::Failure(extendedRead)) {
            Print(trace_level::Enumeration, "GetPortStatus(EXTENDED) failed: Status = 0x%08x.\n", extendedRead);
            return kNoSpeed;
        }
        // The second word holds the receive id in bits 0 to 3, the transmit id in bits 4 to 7 and
        // the receive lane count less one in bits 8 to 11. For 0x110 this gives rx 0, tx 1 and two
        // lanes.
        const std::uint32_t rxId = extended[1] & 0xF;
        const std::uint32_t txId = (extended[1] >> 4) & 0xF;
        const bool twoLanes = ((extended[1] >> 8) & 0xF) == 1;
        ZEL_USB_BOS_DESCRIPTOR bos{};
        RETURN_CODE bosRead = USB_XHCI_GetDescriptor(hubEp0Handle, usb_desc_type::Bos, 0, kBosHeader, &bos);
        if (status::Failure(bosRead)) {
            Print(trace_level::Enumeration, "Couldn't get BOS descriptor: Status = 0x%08x.\n", bosRead);
            return kNoSpeed;
        }
        // A total below the header size can't hold a capability, and refusing it also rules out an
        // empty block.
        if (bos.wTotalLength < kBosHeader) {
            Print(trace_level::Enumeration, "Couldn't get full BOS descriptor (%d bytes): Status = 0x%08x.\n",
                  static_cast<int>(bos.wTotalLength), bosRead);
            return kNoSpeed;
        }
        DescriptorBlock block(bos.wTotalLength);
        bosRead = USB_XHCI_GetDescriptor(hubEp0Handle, usb_desc_type::Bos, 0, block.Size(), block.Bytes());
        if (status::Failure(bosRead)) {
            Print(trace_level::Enumeration, "Couldn't get full BOS descriptor (%d bytes): Status = 0x%08x.\n",
                  static_cast<int>(block.Size()), bosRead);
            return kNoSpeed;
        }
        const std::uint32_t moved = std::min<std::uint32_t>(bosRead & 0xFFFFFF, block.Size());
        // Points into the block, so it may be used just as long as the block is in scope.
        const std::uint8_t* capability = nullptr;
        std::uint8_t capabilityLength = 0;
        ForEachDescriptor(block.Bytes(), moved, [&](const std::uint8_t* bytes, std::uint8_t size) {
            if (bytes[1] == usb_desc_type::DeviceCapability && size >= 3 && bytes[2] == kCapabilitySuperSpeedPlus) {
                capability = bytes;
                capabilityLength = size;
                return false;
            }
            return true;
        });
        // The sublink attributes start at byte 12, after the fixed part, so a shorter descriptor
        // has none.
        if (capability == nullptr || capabilityLength < 12) {
            Print(trace_level::Enumeration, "Couldn't find SuperSpeedPlus Capability Descriptor.\n");
            return kNoSpeed;
        }
        // The attributes lie inside the count, the descriptor's bLength and the BOS read.
        const std::uint32_t count = (capability[4] & 0x1F) + 1u;
        const std::uint8_t* rx = nullptr;
        const std::uint8_t* tx = nullptr;
        // Ends as soon as both directions are found. The count field has 5 bits and stores the
        // number less one, so there are at most 32 rounds.
        for (std::uint32_t i = 0; i < count && (rx == nullptr || tx == nullptr); ++i) {
            // Attributes are 4 bytes each. Entry 3 starts at byte 24 and is accepted if the
            // descriptor is at least 28 bytes long.
            const std::uint32_t offset = 12 + 4 * i;
            if (offset + 4 > capabilityLength)
                break;
            const std::uint8_t* attribute = capability + offset;
            // Bit 7 of the first byte gives the direction and the low 4 bits the id: 0xB1 is
            // transmit with id 1, 0x31 is receive with id 1.
            const bool transmit = (attribute[0] & 0x80) != 0;
            const std::uint32_t id = attribute[0] & 0xF;
            if (transmit && tx == nullptr && id == txId)
                tx = attribute;
            else if (!transmit && rx == nullptr && id == rxId)
                rx = attribute;
        }
        if (rx == nullptr || tx == nullptr) {
            Print(trace_level::Enumeration, "Couldn't find Sublink ID: rx=%s, tx=%s.\n", rx == nullptr ? "NULL" : "NOT NULL",
                  tx == nullptr ? "NULL" : "NOT NULL");
            return kNoSpeed;
        }
        const std::uint32_t rxSublink = rx[0] & 0xF;
        const std::uint32_t txSublink = tx[0] & 0xF;
        // Different ids for the two directions can't be expressed by one speed value, so such a
        // link is refused.
        if (rxSublink != txSublink) {
            Print(trace_level::Enumeration, "Sublink Speed ID mismatch: rx=%d, tx=%d.\n", static_cast<int>(rxSublink),
                  static_cast<int>(txSublink));
            return kNoSpeed;
        }
        // The protocol is the top two bits of the second byte: 0x00 gives 0 for SuperSpeed, 0x40
        // gives 1 for SuperSpeedPlus.
        const std::uint32_t rxProtocol = (rx[1] >> 6) & 3;
        const std::uint32_t txProtocol = (tx[1] >> 6) & 3;
        if (rxProtocol != txProtocol) {
            Print(trace_level::Enumeration, "Link Protocol mismatch: rx=%d, tx=%d.\n", static_cast<int>(rxProtocol),
                  static_cast<int>(txProtocol));
            return kNoSpeed;
        }
        if (rxProtocol == 0) {
            Print(trace_level::Enumeration, "SuperSpeedPlus parent: Device speed = ZELE_USB_DEVICE_SPEED::eSS.\n");
            // Protocol and lanes together pick the result: protocol 0 gives Gen1x1 or Gen1x2,
            // protocol 1 gives Gen2x1 or Gen2x2.
            if (!twoLanes)
                return usb_speed::Gen1x1;
            Print(trace_level::Enumeration, "SuperSpeedPlus parent: Device speed = ZELE_USB_DEVICE_SPEED::eSS gen1x2.\n");
            return usb_speed::Gen1x2;
        }
        if (rxProtocol == 1) {
            Print(trace_level::Enumeration, "SuperSpeedPlus parent: Device speed = ZELE_USB_DEVICE_SPEED::eSSPlus.\n");
            if (!twoLanes)
                return usb_speed::Gen2x1;
            Print(trace_level::Enumeration, "SuperSpeedPlus parent: Device speed = ZELE_USB_DEVICE_SPEED::eSSPlus gen2x2.\n");
            return usb_speed::Gen2x2;
        }
        // Reached for the two remaining values of the field, 2 and 3.
        Print(trace_level::Enumeration, "Invalid link protocol: %d.\n", static_cast<int>(rxProtocol));
        return kNoSpeed;
    }
    // On a Gen1x1 hub zero in the speed field means 5 Gbps; other values are not accepted.
    if (hubSpeed == usb_speed::Gen1x1)
        return (portStatus & kSuperSpeedSpeedMask) == 0 ? usb_speed::Gen1x1 : kNoSpeed;
    // Full speed has no bit of its own and is what remains: 0x0303 is low, 0x0503 is high and
    // 0x0103 is full speed.
    if ((portStatus & kLowSpeed) != 0)
        return usb_speed::Low;
    return (portStatus & kHighSpeed) != 0 ? usb_speed::High : usb_speed::Full;
}
