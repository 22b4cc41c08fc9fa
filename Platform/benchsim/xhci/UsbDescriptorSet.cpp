#include "benchsim/xhci/UsbDescriptorSet.h"

#include "groundwork/ByteOrder.h"
#include "benchsim/xhci/UsbWire.h"

namespace {

using namespace usb_wire;

constexpr std::uint8_t kCapabilityUsb2Extension = 0x02;
constexpr std::uint8_t kCapabilitySuperSpeed = 0x03;
constexpr std::uint8_t kCapabilityContainerId = 0x04;
constexpr std::uint8_t kCapabilitySuperSpeedPlus = 0x0A;
constexpr std::uint32_t kUsb2ExtensionLpm = 1u << 1;
// Sublink speed attribute fields: ID in bits 0-3, exponent (3 = Gb/s) in 4-5,
// transmit direction in bit 7, link protocol in 14-15, mantissa in 16-31.
constexpr std::uint32_t kSublinkGbps = 3u << 4;
constexpr std::uint32_t kSublinkTransmit = 1u << 7;
constexpr unsigned kSublinkProtocolShift = 14;
constexpr unsigned kSublinkMantissaShift = 16;

void Put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& bytes, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint16_t UsualBcdUsb(UsbSpeed speed)
{
    if (usb_speeds::IsSuperSpeed(speed))
        return usb_speeds::Gen2(speed) ? 0x0320 : 0x0310;
    return speed == UsbSpeed::High ? 0x0210 : 0x0200;
}

std::uint8_t MaxPacketSize0(UsbSpeed speed)
{
    if (usb_speeds::IsSuperSpeed(speed))
        return 9; // 2^9 = 512
    return speed == UsbSpeed::Low ? 8 : 64;
}

// The sublink speed attributes of a SuperSpeedPlus device: receive and
// transmit of ID 1 (Gen 1, 5 Gb/s) and, for Gen 2, of ID 2 (10 Gb/s).
std::vector<std::uint32_t> SublinkAttributes(UsbSpeed speed)
{
    std::vector<std::uint32_t> attributes;
    auto pair = [&](std::uint32_t id, std::uint32_t protocol, std::uint32_t gbps) {
        const std::uint32_t attribute =
            id | kSublinkGbps | protocol << kSublinkProtocolShift | gbps << kSublinkMantissaShift;
        attributes.push_back(attribute);
        attributes.push_back(attribute | kSublinkTransmit);
    };
    pair(1, 0, 5);
    if (usb_speeds::Gen2(speed))
        pair(2, 1, 10);
    return attributes;
}

} // namespace

Bytes UsbDescriptorSet::StringOf(const std::string& text)
{
    Bytes bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), StringDescriptor};
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<UsbInterfaceShape> UsbDescriptorSet::PlainInterfaces(UsbSpeed speed)
{
    UsbInterfaceShape vendor;
    if (speed == UsbSpeed::Low) {
        vendor.endpoints.push_back({0x81, 3, 8, 10, 0, 0});
        return {vendor};
    }
    const std::uint16_t bulk = usb_speeds::IsSuperSpeed(speed) ? 1024 : speed == UsbSpeed::High ? 512 : 64;
    vendor.endpoints.push_back({0x01, 2, bulk, 0, 0, 0});
    vendor.endpoints.push_back({0x81, 2, bulk, 0, 0, 0});
    return {vendor};
}

Bytes UsbDescriptorSet::MadeBos(UsbSpeed speed, bool lpm, const std::optional<std::array<std::uint8_t, 16>>& containerId)
{
    Bytes capabilities;
    capabilities.insert(capabilities.end(), {7, DeviceCapabilityDescriptor, kCapabilityUsb2Extension});
    Put32(capabilities, lpm ? kUsb2ExtensionLpm : 0);
    if (usb_speeds::IsSuperSpeed(speed)) {
        // SuperSpeed USB: speeds supported full, high and 5 Gb/s; U1 and U2 exit latencies.
        capabilities.insert(capabilities.end(), {10, DeviceCapabilityDescriptor, kCapabilitySuperSpeed, 0});
        Put16(capabilities, 0x000E);
        capabilities.insert(capabilities.end(), {1, 0x0A});
        Put16(capabilities, 0x07FF);
    }
    if (usb_speeds::Gen2(speed) || usb_speeds::Lanes(speed) == 2) {
        const std::vector<std::uint32_t> attributes = SublinkAttributes(speed);
        const auto count = static_cast<std::uint32_t>(attributes.size());
        const std::uint32_t ids = count / 2;
        capabilities.insert(capabilities.end(),
                            {static_cast<std::uint8_t>(12 + 4 * count), DeviceCapabilityDescriptor,
                             kCapabilitySuperSpeedPlus, 0});
        Put32(capabilities, (count - 1) | (ids - 1) << 5);
        Put16(capabilities, 0x1101); // minimum: ID 1, one lane each way
        Put16(capabilities, 0);
        for (std::uint32_t attribute : attributes)
            Put32(capabilities, attribute);
    }
    if (containerId) {
        capabilities.insert(capabilities.end(), {20, DeviceCapabilityDescriptor, kCapabilityContainerId, 0});
        capabilities.insert(capabilities.end(), containerId->begin(), containerId->end());
    }

    std::uint8_t count = 0;
    for (std::size_t at = 0; at < capabilities.size(); at += capabilities[at])
        ++count;
    Bytes bos{5, BosDescriptor};
    Put16(bos, static_cast<std::uint16_t>(5 + capabilities.size()));
    bos.push_back(count);
    bos.insert(bos.end(), capabilities.begin(), capabilities.end());
    return bos;
}

UsbDescriptorSet UsbDescriptorSet::Made(UsbSpeed speed, const UsbIdentity& identity,
                                        const std::vector<UsbInterfaceShape>& interfaces, bool lpm,
                                        std::uint8_t configurationAttributes)
{
    UsbDescriptorSet set;
    const std::uint16_t bcdUSB = identity.bcdUSB != 0 ? identity.bcdUSB : UsualBcdUsb(speed);
    set.device = {18, DeviceDescriptor};
    Put16(set.device, bcdUSB);
    set.device.insert(set.device.end(),
                      {identity.deviceClass, identity.deviceSubClass, identity.deviceProtocol, MaxPacketSize0(speed)});
    Put16(set.device, identity.vendorId);
    Put16(set.device, identity.productId);
    Put16(set.device, identity.bcdDevice);
    set.device.insert(set.device.end(), {1, 2, 3, 1});

    Bytes body;
    std::uint8_t interfaceNumber = 0;
    std::uint8_t interfaceCount = 0;
    for (const UsbInterfaceShape& shape : interfaces) {
        if (shape.alternate == 0 && !body.empty())
            ++interfaceNumber;
        if (shape.alternate == 0)
            ++interfaceCount;
        body.insert(body.end(), {9, InterfaceDescriptor, interfaceNumber, shape.alternate,
                                 static_cast<std::uint8_t>(shape.endpoints.size()), shape.interfaceClass,
                                 shape.subClass, shape.protocol, 0});
        for (const UsbEndpointShape& endpoint : shape.endpoints) {
            body.insert(body.end(), {7, EndpointDescriptor, endpoint.address, endpoint.attributes});
            Put16(body, endpoint.maxPacketSize);
            body.push_back(endpoint.interval);
            if (usb_speeds::IsSuperSpeed(speed)) {
                body.insert(body.end(), {6, EndpointCompanionDescriptor, endpoint.maxBurst, 0});
                Put16(body, endpoint.bytesPerInterval);
            }
        }
    }
    Bytes configuration{9, ConfigurationDescriptor};
    Put16(configuration, static_cast<std::uint16_t>(9 + body.size()));
    configuration.insert(configuration.end(), {interfaceCount, 1, 0, configurationAttributes, 50});
    configuration.insert(configuration.end(), body.begin(), body.end());
    set.configurations.push_back(std::move(configuration));

    set.strings[0] = {4, StringDescriptor, 0x09, 0x04};
    set.strings[1] = StringOf(identity.manufacturer);
    set.strings[2] = StringOf(identity.product);
    set.strings[3] = StringOf(identity.serial);
    if (speed == UsbSpeed::High)
        set.qualifier = {10, DeviceQualifierDescriptor, static_cast<std::uint8_t>(bcdUSB),
                         static_cast<std::uint8_t>(bcdUSB >> 8), identity.deviceClass, identity.deviceSubClass,
                         identity.deviceProtocol, 64, 1, 0};
    if (bcdUSB >= 0x0201) {
        std::array<std::uint8_t, 16> container{};
        for (std::size_t i = 0; i < container.size(); ++i)
            container[i] = static_cast<std::uint8_t>(identity.vendorId + identity.productId * 7 + i * 13 +
                                                     identity.serial.size());
        set.bos = MadeBos(speed, lpm, container);
    }
    return set;
}

std::uint16_t UsbDescriptorSet::bcdUSB() const
{
    return device.size() >= 4 ? byteorder::GetLe<std::uint16_t>(&device[2]) : 0;
}

std::uint8_t UsbDescriptorSet::maxPacketSize0() const { return device.size() >= 8 ? device[7] : 0; }
std::uint8_t UsbDescriptorSet::deviceClass() const { return device.size() >= 5 ? device[4] : 0; }

std::uint16_t UsbDescriptorSet::vendorId() const
{
    return device.size() >= 10 ? byteorder::GetLe<std::uint16_t>(&device[8]) : 0;
}

std::uint16_t UsbDescriptorSet::productId() const
{
    return device.size() >= 12 ? byteorder::GetLe<std::uint16_t>(&device[10]) : 0;
}

const Bytes* UsbDescriptorSet::configurationWithValue(std::uint8_t value) const
{
    for (const Bytes& configuration : configurations)
        if (configuration.size() >= 9 && configuration[5] == value)
            return &configuration;
    return nullptr;
}

bool UsbDescriptorSet::HasInterface(const Bytes& configuration, std::uint8_t number, std::uint8_t alternate)
{
    for (std::size_t at = 0; at + 4 <= configuration.size() && configuration[at] >= 2; at += configuration[at])
        if (configuration[at + 1] == InterfaceDescriptor && configuration[at + 2] == number &&
            configuration[at + 3] == alternate)
            return true;
    return false;
}

std::vector<UsbEndpointShape> UsbDescriptorSet::Endpoints(const Bytes& configuration)
{
    std::vector<UsbEndpointShape> endpoints;
    for (std::size_t at = 0; at + 7 <= configuration.size() && configuration[at] >= 2; at += configuration[at]) {
        if (configuration[at + 1] != EndpointDescriptor || configuration[at] < 7)
            continue;
        UsbEndpointShape shape;
        shape.address = configuration[at + 2];
        shape.attributes = configuration[at + 3];
        shape.maxPacketSize = byteorder::GetLe<std::uint16_t>(&configuration[at + 4]);
        shape.interval = configuration[at + 6];
        endpoints.push_back(shape);
    }
    return endpoints;
}
