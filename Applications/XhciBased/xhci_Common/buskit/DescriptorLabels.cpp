// The static descriptor-label functions of CUsbHelper.
#include "buskit/UsbHelper.h"

#include "internal/BuskitSupport.h"

#include <array>

namespace {

using Label = std::pair<bool, std::string>;

constexpr const char* kUnknownDescriptor = "<UNKNOWN DESCRIPTOR>";

// Bytes a label reads, as the bLength it needs.
constexpr unsigned kHeaderLength = 2;
constexpr unsigned kInterfaceLabelLength = 8;  // up to bInterfaceProtocol
constexpr unsigned kEndpointLabelLength = 7;   // up to bInterval
constexpr unsigned kAssociationLabelLength = 4; // up to bInterfaceCount
constexpr unsigned kCapabilityLabelLength = 3;  // up to bDevCapabilityType
constexpr unsigned kSubtypeLength = 3;          // up to bDescriptorSubtype

constexpr uint8_t kClassAudio = 0x01;
constexpr uint8_t kClassHid = 0x03;
constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kClassVendor = 0xFF;
constexpr uint8_t kVideoControl = 1;
constexpr uint8_t kVideoStreaming = 2;

template <std::size_t N>
const char* Lookup(const std::array<const char*, N>& table, unsigned index, const char* fallback)
{
    return index < N && table[index] != nullptr ? table[index] : fallback;
}

constexpr std::array<const char*, 8> kVideoControlSubtypes = {
    nullptr, ": Header", ": Input Term", ": Output Term", ": Selector Unit", ": Processing Unit",
    ": Extension Unit", ": Encoding Unit"};

constexpr std::array<const char*, 25> kVideoStreamingSubtypes = {
    nullptr,
    ": Input Header", ": Output Header", ": Still Image Frame", ": Uncompressed Format",
    ": Uncompressed Frame", ": MJPEG Format", ": MJPEG Frame", ": MPEG1 Format",
    ": MPEG2-PS Format", ": MPEG2-TS Format", ": MPEG4SL Format", ": DV Frame",
    ": Color Format", ": Vendor Format", ": Vendor Frame", ": Frame-based Format",
    ": Frame-based Frame", ": Stream-based Format", ": H264 Format", ": H264 Frame",
    ": H264 Simulcast Format", ": VP8 Format", ": VP8 Frame", ": VP8 Simulcast Format"};

constexpr std::array<const char*, 18> kCapabilityNames = {
    nullptr, "WUSB", "USB 2 Extension", "SuperSpeed", "Container ID", "Platform", "Power Delivery",
    "Battery Info", "PD Consumer", "PD Provider", "SuperSpeed Plus", "Precision Time Measurement (PTM)",
    nullptr, "Billboard", nullptr, nullptr, "Configuration Summary", "Firmware Status"};

constexpr std::array<const char*, 4> kAudio3Subclasses = {"<undefined>", "control", "streaming", "MIDI"};
constexpr std::array<const char*, 4> kEndpointTypes = {"Control", "Isoch", "Bulk", "Interrupt"};

struct FixedLabel {
    uint8_t type;
    const char* label;
};

constexpr std::array<FixedLabel, 8> kFixedLabels = {{
    {usb_desc_type::Device, "Device"},
    {usb_desc_type::Configuration, "Configuration"},
    {usb_desc_type::DeviceQualifier, "Device Qualifier"},
    {usb_desc_type::OtherSpeedConfiguration, "Other Speed Configuration"},
    {usb_desc_type::Bos, "BOS"},
    {usb_desc_type::Eusb2IsochEndpointCompanion, "eUSB2 Isochronous Endpoint Companion"},
    {usb_desc_type::SuperSpeedEndpointCompanion, "SuperSpeed Endpoint Companion"},
    {usb_desc_type::SuperSpeedPlusIsochEndpointCompanion, "SuperSpeedPlus Isochronous Endpoint Companion"},
}};

std::string ShortLabel(const char* kind, const ZEL_USB_COMMON_DESCRIPTOR& descriptor)
{
    return buskit::Format("%s<SHORT DESCRIPTOR: bLength=%u>", kind, static_cast<unsigned>(descriptor.bLength));
}

template <typename T>
const T& As(const ZEL_USB_COMMON_DESCRIPTOR& descriptor)
{
    return reinterpret_cast<const T&>(descriptor);
}

std::string ClassSpecific(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, const ZEL_USB_INTERFACE_DESCRIPTOR* interface)
{
    // A context too short to hold its class codes counts as no context.
    if (interface == nullptr || interface->bLength < kInterfaceLabelLength)
        return kUnknownDescriptor;
    if (interface->bInterfaceClass == kClassVideo) {
        if (auto [known, label] = CUsbHelper::GenerateUVCDescriptorLabel(descriptor, interface->bInterfaceSubClass); known)
            return label;
    }
    if (interface->bInterfaceClass == kClassAudio) {
        if (auto [known, label] = CUsbHelper::GenerateUACDescriptorLabel(descriptor, interface->bInterfaceSubClass,
                                                                       interface->bInterfaceProtocol);
            known)
            return label;
    }
    return kUnknownDescriptor;
}

// The class suffix of an interface label, " (name)", or empty.
std::string GenerateInterfaceClassLabel(const ZEL_USB_INTERFACE_DESCRIPTOR& interface)
{
    std::string name;
    switch (interface.bInterfaceClass) {
    case kClassAudio:
        name = "USB Audio";
        switch (interface.bInterfaceProtocol) {
        case 0x10: name += " 1"; break;
        case 0x20: name += " 2"; break;
        case 0x30:
            name += std::string(" 3 - ") +
                    Lookup(kAudio3Subclasses, interface.bInterfaceSubClass, "<UNKNOWN AUDIO 3 SUBCLASS");
            break;
        default: name += " <unknown>"; break;
        }
        break;
    case kClassHid: name = "HID"; break;
    case kClassVideo:
        if (interface.bInterfaceSubClass == kVideoControl)
            name = "Video Control";
        else if (interface.bInterfaceSubClass == kVideoStreaming)
            name = "Video Streaming";
        break;
    case kClassVendor: name = "Vendor Specific"; break;
    default: break;
    }
    return name.empty() ? name : " (" + name + ")";
}

std::string InterfaceLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor)
{
    if (descriptor.bLength < kInterfaceLabelLength)
        return ShortLabel("Interface ", descriptor);
    const auto& interface = As<ZEL_USB_INTERFACE_DESCRIPTOR>(descriptor);
    return buskit::Format("Interface: Num=%u, Alt=%u", static_cast<unsigned>(interface.bInterfaceNumber),
                          static_cast<unsigned>(interface.bAlternateSetting)) +
           GenerateInterfaceClassLabel(interface);
}

std::string EndpointLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, ZELE_USB_DEVICE_SPEED speed)
{
    if (descriptor.bLength < kEndpointLabelLength)
        return ShortLabel("Endpoint ", descriptor);
    const auto& endpoint = As<ZEL_USB_ENDPOINT_DESCRIPTOR>(descriptor);
    const unsigned maxPacket = usb_field::Le16(descriptor, 4);
    return buskit::Format("%s Endpoint: Address=0x%02X (%s), wMaxPacketSize=%u (0x%04X), bInterval=%u (%s)",
                          CUsbHelper::GetEpTypeString(endpoint, ZEL_USB_SPEED_UNKNOWN),
                          static_cast<unsigned>(endpoint.bEndpointAddress), CUsbHelper::GetEpDirString(endpoint),
                          maxPacket, maxPacket, static_cast<unsigned>(endpoint.bInterval),
                          CUsbHelper::GetEpIntervalString(endpoint, speed));
}

std::string AssociationLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor)
{
    if (descriptor.bLength < kAssociationLabelLength)
        return ShortLabel("Interface Association ", descriptor);
    const auto& association = As<ZEL_USB_INTERFACE_ASSOCIATION_DESCRIPTOR>(descriptor);
    return buskit::Format("Interface Association: Initial=%u, Count=%u",
                          static_cast<unsigned>(association.bFirstInterface),
                          static_cast<unsigned>(association.bInterfaceCount));
}

} // namespace

std::string CUsbHelper::GenerateDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor,
                                                ZEL_USB_INTERFACE_DESCRIPTOR* interface,
                                                ZELE_USB_DEVICE_SPEED speed)
{
    if (descriptor.bLength < kHeaderLength)
        return ShortLabel("", descriptor);
    for (const auto& fixed : kFixedLabels) {
        if (fixed.type == descriptor.bDescriptorType)
            return fixed.label;
    }
    switch (descriptor.bDescriptorType) {
    case usb_desc_type::Interface:
        return InterfaceLabel(descriptor);
    case usb_desc_type::Endpoint:
        return EndpointLabel(descriptor, speed);
    case usb_desc_type::InterfaceAssociation:
        return AssociationLabel(descriptor);
    case usb_desc_type::DeviceCapability:
        return GenerateBOSCapabilityDescriptorLabel(descriptor).second;
    default:
        return ClassSpecific(descriptor, interface);
    }
}

Label CUsbHelper::GenerateUVCDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor, unsigned char interfaceSubClass)
{
    if (interfaceSubClass != kVideoControl && interfaceSubClass != kVideoStreaming)
        return {false, {}};
    if (descriptor.bLength < kHeaderLength)
        return {true, ShortLabel("", descriptor)};
    const bool control = interfaceSubClass == kVideoControl;
    switch (descriptor.bDescriptorType) {
    case usb_desc_type::ClassSpecificInterface: {
        const char* name = control ? "UVC Control Interface" : "UVC Streaming Interface";
        if (descriptor.bLength < kSubtypeLength)
            return {true, ShortLabel((std::string(name) + " ").c_str(), descriptor)};
        const unsigned subtype = usb_field::Byte(descriptor, 2);
        const char* text = control ? Lookup(kVideoControlSubtypes, subtype, ": <unknown control interface>")
                                   : Lookup(kVideoStreamingSubtypes, subtype, ": <unknown streaming interface>");
        return {true, std::string(name) + text};
    }
    case usb_desc_type::ClassSpecificEndpoint:
        return {true, control ? "UVC Control Endpoint" : "UVC Streaming Endpoint"};
    default:
        return {true, control ? "<Unknown UVC Control Descriptor>" : "<Unknown UVC Streaming Descriptor>"};
    }
}

Label CUsbHelper::GenerateUACDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR&, unsigned char, unsigned char)
{
    return {false, {}};
}

Label CUsbHelper::GenerateBOSCapabilityDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor)
{
    if (descriptor.bLength < kCapabilityLabelLength)
        return {true, ShortLabel("BOS Capability ", descriptor)};
    const unsigned type = usb_field::Byte(descriptor, 2);
    return {true, buskit::Format("BOS Capability (%s)",
                                 Lookup(kCapabilityNames, type, "<unknown capability descriptor>"))};
}

const char* CUsbHelper::GetEpTypeString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint, ZELE_USB_DEVICE_SPEED)
{
    return kEndpointTypes[endpoint.bmAttributes & 0x03];
}

const char* CUsbHelper::GetEpDirString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint)
{
    return (endpoint.bEndpointAddress & 0x80) != 0 ? "IN" : "OUT";
}

CSafeString CUsbHelper::GetEpIntervalString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint, ZELE_USB_DEVICE_SPEED)
{
    return CSafeString(buskit::Format("0x%02X", static_cast<unsigned>(endpoint.bInterval)));
}
