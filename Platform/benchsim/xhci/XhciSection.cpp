// "host": { "xhciControllers": [ ... ] }: the host's xHCI controllers, each
// with the USB devices on its connectors:
//   { "pci": "0000:00:14.0", "vendor": "0x8086", "device": "0x9a13", "revision": 1,
//     "interfaceVersion": "0x0110", "slots": 64, "usb2Ports": 4, "usb3Ports": 4,
//     "usb3Revision": 1, "lpm": true, "resetMs": 10, "linkMs": 2,
//     "devices": [ ... ] }
// A device: { "port": 1, "kind": "device", "speed": "high" } with, optionally,
// "name", "vendor", "product", "bcdDevice", "class", "subClass", "protocol",
// "bcdUSB", "manufacturer", "productName", "serial", "embedded", "linkPmAccept" (its upstream
// port accepts U1 and U2 whatever their enables, as an exerciser playing a device does) and
// "descriptors": { "device": "12 01 ...", "configurations": [ "09 02 ..." ],
// "bos": "05 0f ...", "qualifier": "0a 06 ...", "strings": { "1": "text" } }.
// Kinds: "device", "hub" ("ports", "multiTT", "containerId" (false: no Container
// ID capability), "devices" below it; its speed is
// its Enhanced SuperSpeed half's, or "high"/"full" for a USB 2 hub),
// "compliance", "loader" ("chip": "fx" or "fx2", "loaderImage" and
// "firmwareImage": [ { "address": "0x0000", "data": "02 00 ..." } ]).
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/xhci/UsbDeviceSection.h"
#include "benchsim/xhci/XhciController.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Counts levels from 0 for a device on a root port or tunnel. A hub at depth 3 may hold devices,
// which sit at depth 4; a hub at depth 4 may not, since 4 + 1 reaches 5.
constexpr std::uint8_t kXhciSectionMaxDepth = 5;

// Pairs up digits, with high holding the first of a pair and -1 when none is waiting. White space
// is skipped wherever it stands, so "12 01", "1201" and "1 2 0 1" all give the bytes 0x12 and
// 0x01. Here and throughout the file, the code after fail() relies on it not returning.
Bytes HexBytes(const BenchJson& value)
{
    const std::string text = value.text();
    Bytes bytes;
    int high = -1;
    for (char c : text) {
        // The casts matter: the character tests are undefined for negative values, which a plain
        // char can hold for non-ASCII text.
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            value.fail("must be bytes in hexadecimal, such as \"12 01 00 02\"");
        // For 'b' this gives 98 - 97 + 10 = 11.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit still waiting means an odd count, as in "12 0". Empty text is refused too, so
    // callers always get at least one byte.
    if (high >= 0 || bytes.empty())
        value.fail("must be whole bytes in hexadecimal");
    return bytes;
}

// A descriptor block whose own header (bLength and type, and its total length) agrees with its size.
Bytes Descriptor(const BenchJson& value, std::uint8_t type, bool total)
{
    Bytes bytes = HexBytes(value);
    // Configuration and BOS blocks carry their full size, sub-descriptors included, in bytes 2 and
    // 3, low byte first: 09 02 20 00 declares 32 bytes. Other descriptors, and blocks too short to
    // have that field, are measured by bLength in byte 0.
    const std::size_t declared = total && bytes.size() >= 4 ? static_cast<std::size_t>(bytes[2] | bytes[3] << 8)
                                                            : bytes.empty() ? 0 : bytes[0];
    // The size test comes first because the type is read from byte 1.
    if (bytes.size() < 2 || bytes[1] != type)
        value.fail("must begin with a descriptor of type " + std::to_string(type));
    if (declared != bytes.size())
        value.fail("says it is " + std::to_string(declared) + " bytes long but holds " + std::to_string(bytes.size()));
    return bytes;
}

UsbDescriptorSet ReadDescriptors(const BenchJson& entry)
{
    entry.allowMembers({"device", "configurations", "bos", "qualifier", "strings"});
    UsbDescriptorSet set;
    set.device = Descriptor(entry.member("device"), 1, false);
    // Beyond agreeing with its own bLength, the block must have the fixed size of a device
    // descriptor; the configuration count below is read from its last byte, index 17.
    if (set.device.size() != 18)
        entry.member("device").fail("must be 18 bytes");
    for (const BenchJson& configuration : entry.member("configurations").elements())
        set.configurations.push_back(Descriptor(configuration, 2, true));
    if (set.configurations.size() != set.device[17])
        entry.member("configurations").fail("must hold as many configurations as bNumConfigurations says");
    if (entry.has("bos"))
        set.bos = Descriptor(entry.member("bos"), 15, true);
    // A qualifier has no total length field, so it is checked against bLength alone.
    if (entry.has("qualifier"))
        set.qualifier = Descriptor(entry.member("qualifier"), 6, false);
    // Index 0 is the list of language IDs rather than text. It is set whether or not the entry has
    // strings, and the loop below cannot replace it because it refuses index 0.
    set.strings[0] = {4, 3, 0x09, 0x04};
    if (entry.has("strings"))
        for (const auto& [index, text] : entry.member("strings").members()) {
            char* end = nullptr;
            const unsigned long number = std::strtoul(index.c_str(), &end, 10);
            // Checking where parsing stopped rejects names such as "3a". A negative name wraps to
            // a huge unsigned number and an overflowing one saturates, so both fail the 255 limit.
            if (index.empty() || *end != '\0' || number == 0 || number > 255)
                text.fail("must be named by a string index from 1 to 255");
            // A string descriptor has two header bytes and two for each UTF-16 unit, and bLength
            // is a single byte: 126 units make 254 bytes, while 127 would need 256.
            if (text.text().size() > 126)
                text.fail("is longer than a string descriptor holds");
            set.strings[static_cast<std::uint8_t>(number)] = UsbDescriptorSet::StringOf(text.text());
        }
    return set;
}

// Records stay in the order of the file, and nothing here sorts or merges them.
FirmwareImage ReadImage(const BenchJson& value)
{
    FirmwareImage image;
    for (const BenchJson& record : value.elements()) {
        record.allowMembers({"address", "data"});
        FirmwareRecord read;
        read.address = static_cast<std::uint16_t>(record.member("address").number(0, 0xFFFF));
        read.data = HexBytes(record.member("data"));
        // The end may touch 0x10000 but not pass it: one byte at 0xFFFF fits, two do not. The sum
        // is wider than 16 bits, so it cannot wrap back into range.
        if (read.address + read.data.size() > 0x10000)
            record.fail("runs past the end of the chip's memory");
        image.push_back(std::move(read));
    }
    return image;
}

UsbSpeed ReadSpeed(const BenchJson& value)
{
    const std::optional<UsbSpeed> speed = usb_speeds::Named(value.text());
    if (!speed)
        value.fail("must be low, full, high, gen1x1, gen2x1, gen1x2 or gen2x2");
    return *speed;
}

// Builds one device and, for a hub, everything below it by calling itself. The kind picks a
// factory whose defaults the optional members then override. With onPort false the device has no
// port of its own, yet its children still need one because the recursive call uses the default.
UsbDeviceSpec ReadDevice(const BenchJson& entry, std::uint8_t depth, bool onPort = true)
{
    entry.allowMembers({"port", "kind", "speed", "name", "vendor", "product", "bcdDevice", "class", "subClass",
                        "protocol", "bcdUSB", "manufacturer", "productName", "serial", "embedded", "descriptors",
                        "ports", "multiTT", "containerId", "devices", "chip", "loaderImage", "firmwareImage", "ppm",
                        "linkPmAccept"});
    if (!onPort && entry.has("port"))
        entry.member("port").fail("has no place here: the device hangs behind a USB3 tunnel");
    const BenchJson kindValue = entry.member("kind");
    const std::optional<UsbDeviceKind> kind = UsbDeviceKindNamed(kindValue.text());
    if (!kind)
        kindValue.fail("must be device, hub, compliance, loader or typec_bridge");
    UsbDeviceSpec spec;
    // Each case assigns the whole spec, so port, name and the other members have to be filled in
    // after the switch or they would be lost.
    switch (*kind) {
    case UsbDeviceKind::Device: spec = UsbDeviceSpec::Device(ReadSpeed(entry.member("speed"))); break;
    case UsbDeviceKind::Hub:
        // Four ports unless stated, 1 to 15 allowed. A hub without a speed is Gen1x1, so the
        // refusal of low speed below is reached only when the entry has a speed member to blame.
        spec = UsbDeviceSpec::Hub(static_cast<std::uint8_t>(entry.number("ports", 4, 1, 15)),
                                  entry.has("speed") ? ReadSpeed(entry.member("speed")) : UsbSpeed::Gen1x1);
        if (spec.speed == UsbSpeed::Low)
            entry.member("speed").fail("cannot be low for a hub");
        break;
    case UsbDeviceKind::ComplianceDevice: spec = UsbDeviceSpec::Compliance(ReadSpeed(entry.member("speed"))); break;
    case UsbDeviceKind::TypeCBridge:
        // The ppm flag counts as true when the entry leaves it out.
        spec = UsbDeviceSpec::TypeCBridge(ReadSpeed(entry.member("speed")),
                                          !entry.has("ppm") || entry.member("ppm").flag());
        break;
    case UsbDeviceKind::FirmwareLoader: {
        const BenchJson chip = entry.member("chip");
        const std::optional<FirmwareChip> named = FirmwareLoader::ChipNamed(chip.text());
        if (!named)
            chip.fail("must be fx or fx2");
        spec = UsbDeviceSpec::Loader(*named);
        if (entry.has("loaderImage"))
            spec.loaderImage = ReadImage(entry.member("loaderImage"));
        if (entry.has("firmwareImage"))
            spec.firmwareImage = ReadImage(entry.member("firmwareImage"));
        break;
    }
    }
    if (onPort)
        spec.port = static_cast<std::uint8_t>(entry.member("port").number(1, 255));
    if (entry.has("name"))
        spec.name = entry.member("name").text();
    UsbIdentity& id = spec.identity;
    // The current value is passed as the default, so a member left out keeps what the factory
    // chose for this kind. The bounds make the narrowing casts lossless.
    id.vendorId = static_cast<std::uint16_t>(entry.number("vendor", id.vendorId, 0, 0xFFFF));
    id.productId = static_cast<std::uint16_t>(entry.number("product", id.productId, 0, 0xFFFF));
    id.bcdDevice = static_cast<std::uint16_t>(entry.number("bcdDevice", id.bcdDevice, 0, 0xFFFF));
    id.deviceClass = static_cast<std::uint8_t>(entry.number("class", id.deviceClass, 0, 0xFF));
    id.deviceSubClass = static_cast<std::uint8_t>(entry.number("subClass", id.deviceSubClass, 0, 0xFF));
    id.deviceProtocol = static_cast<std::uint8_t>(entry.number("protocol", id.deviceProtocol, 0, 0xFF));
    id.bcdUSB = static_cast<std::uint16_t>(entry.number("bcdUSB", id.bcdUSB, 0, 0xFFFF));
    if (entry.has("manufacturer"))
        id.manufacturer = entry.member("manufacturer").text();
    if (entry.has("productName"))
        id.product = entry.member("productName").text();
    if (entry.has("serial"))
        id.serial = entry.member("serial").text();
    if (entry.has("embedded"))
        spec.embedded = entry.member("embedded").flag();
    if (entry.has("linkPmAccept"))
        spec.linkPmAccept = entry.member("linkPmAccept").flag();
    // Checked against the kind because the other kinds would gain a member they are not meant to
    // take; the error points at that member rather than at the whole device.
    if (entry.has("descriptors")) {
        if (*kind != UsbDeviceKind::Device)
            entry.member("descriptors").fail("is for plain devices only");
        spec.descriptors = ReadDescriptors(entry.member("descriptors"));
    }
    if (entry.has("multiTT"))
        spec.multipleTT = entry.member("multiTT").flag();
    if (entry.has("containerId")) {
        if (*kind != UsbDeviceKind::Hub)
            entry.member("containerId").fail("is for hubs only");
        spec.containerId = entry.member("containerId").flag();
    }
    if (entry.has("devices")) {
        if (*kind != UsbDeviceKind::Hub)
            entry.member("devices").fail("can only hang on a hub");
        if (depth + 1 >= kXhciSectionMaxDepth)
            entry.member("devices").fail("nests hubs deeper than five tiers");
        // Hub ports count from 1, so the vector has one extra element and index 0 stays unused.
        std::vector<bool> taken(std::size_t{spec.ports} + 1, false);
        for (const BenchJson& child : entry.member("devices").elements()) {
            spec.children.push_back(ReadDevice(child, static_cast<std::uint8_t>(depth + 1)));
            const UsbDeviceSpec& placed = spec.children.back();
            // Must come before the lookup in taken: a port may be anything up to 255, and on a
            // four-port hub port 9 would index past the vector's five elements.
            if (placed.port > spec.ports)
                child.member("port").fail("names no port of a hub with " + std::to_string(spec.ports) + " ports");
            if (taken[placed.port])
                child.member("port").fail("repeats hub port " + std::to_string(placed.port));
            taken[placed.port] = true;
            // Compared with the direct parent only, which is enough: each hub in the chain has
            // passed the same test against its own parent.
            if (usb_speeds::IsSuperSpeed(placed.speed) && !usb_speeds::IsSuperSpeed(spec.speed))
                child.member("speed").fail("is SuperSpeed, which a USB 2 hub cannot carry");
        }
    }
    return spec;
}

// Reads one controller, then its devices. Members left out keep the defaults of
// XhciControllerConfig, as the current values are passed as fallbacks.
void ReadController(const BenchJson& entry, BenchBuilder& builder)
{
    entry.allowMembers({"name", "pci", "vendor", "device", "revision", "interfaceVersion", "slots", "usb2Ports",
                        "usb3Ports", "usb3Revision", "lpm", "resetMs", "linkMs", "devices"});
    XhciControllerConfig config;
    if (entry.has("name"))
        config.name = entry.member("name").text();
    if (entry.has("pci")) {
        const BenchJson address = entry.member("pci");
        const std::optional<PciAddress> parsed = PciAddress::Parse(address.text());
        if (!parsed)
            address.fail("must be a PCI address such as \"0000:00:14.0\"");
        config.pci = *parsed;
    }
    config.vendorId = static_cast<std::uint16_t>(entry.number("vendor", config.vendorId, 0, 0xFFFF));
    config.deviceId = static_cast<std::uint16_t>(entry.number("device", config.deviceId, 0, 0xFFFF));
    config.revision = static_cast<std::uint8_t>(entry.number("revision", config.revision, 0, 0xFF));
    config.interfaceVersion =
        static_cast<std::uint16_t>(entry.number("interfaceVersion", config.interfaceVersion, 0, 0xFFFF));
    config.maxSlots = static_cast<std::uint8_t>(entry.number("slots", config.maxSlots, 1, 127));
    config.usb2Ports = static_cast<std::uint8_t>(entry.number("usb2Ports", config.usb2Ports, 0, 127));
    config.usb3Ports = static_cast<std::uint8_t>(entry.number("usb3Ports", config.usb3Ports, 0, 127));
    // Either kind of port may be absent, but not both. The sum is computed as int, so two counts
    // of 127 do not wrap.
    if (config.usb2Ports + config.usb3Ports == 0)
        entry.fail("has no root ports");
    config.usb3Minor = static_cast<std::uint8_t>(entry.number("usb3Revision", config.usb3Minor, 0, 2));
    if (entry.has("lpm"))
        config.usb2Lpm = entry.member("lpm").flag();
    config.resetMs = static_cast<std::uint32_t>(entry.number("resetMs", config.resetMs, 0, 1000));
    config.linkMs = static_cast<std::uint32_t>(entry.number("linkMs", config.linkMs, 0, 1000));
    // Has to precede the devices: usbDevice() is given only a connector number and no controller.
    builder.xhci(config);
    if (!entry.has("devices"))
        return;
    std::vector<std::uint8_t> connectors;
    for (const BenchJson& device : entry.member("devices").elements()) {
        UsbDeviceSpec spec = ReadDevice(device, 0);
        const std::uint8_t connector = spec.port;
        // A hub and a USB 2 device use the connector's USB 2 port, a SuperSpeed one its USB 3 port.
        const bool superSpeed = usb_speeds::IsSuperSpeed(spec.speed);
        // A SuperSpeed hub has halves on both buses and must pass both tests. With two USB 3 and
        // four USB 2 ports, connector 3 takes a high-speed device but neither a SuperSpeed device
        // nor a SuperSpeed hub.
        if (superSpeed && connector > config.usb3Ports)
            device.member("port").fail("names no USB 3 root port of this controller");
        if ((!superSpeed || spec.kind == UsbDeviceKind::Hub) && connector > config.usb2Ports)
            device.member("port").fail("names no USB 2 root port of this controller");
        // One connector stands for a USB 2 and a USB 3 port with the same number, so a high-speed
        // and a SuperSpeed device cannot share it either.
        if (std::find(connectors.begin(), connectors.end(), connector) != connectors.end())
            device.member("port").fail("repeats connector " + std::to_string(connector));
        connectors.push_back(connector);
        // The connector was copied out earlier, so the call does not depend on spec.port once spec
        // is moved from.
        builder.usbDevice(connector, std::move(spec));
    }
}

void ReadControllers(const BenchJson& section, BenchBuilder& builder)
{
    for (const BenchJson& entry : section.elements())
        ReadController(entry, builder);
}

// Ties the JSON path to its reader. The reader is passed as a pointer, so its signature must stay
// the one that BenchSection expects.
const BenchSection kXhciSection{"host.xhciControllers", &ReadControllers};

} // namespace

// Lies outside the unnamed namespace so that other sources can call it. Depth starts at 0 again,
// giving a tunnelled hub the same nesting limit as one on a root port. A hub with no speed passes
// the test below through its Gen1x1 default, while one declared "high" is refused.
UsbDeviceSpec ReadTunnelledUsbDevice(const BenchJson& entry)
{
    UsbDeviceSpec spec = ReadDevice(entry, 0, false);
    if (!usb_speeds::IsSuperSpeed(spec.speed))
        entry.member("speed").fail("must be a SuperSpeed speed: a USB3 tunnel carries only Enhanced SuperSpeed links");
    return spec;
}
