/*
 * Builds the descriptions of bench devices, one factory function for each kind, and translates
 * kinds to and from their text names. A factory starts from the defaults of UsbDeviceSpec and
 * changes just the fields its kind needs, so the caller can adjust the result before use. Calls to
 * with and named can be chained, and nested with calls build a tree of hubs.
 */
#include "benchsim/xhci/UsbDeviceSpec.h"

#include <array>

namespace {
// Indexed by the value of UsbDeviceKind, so the order must match the enum: "loader" at index 3 is
// FirmwareLoader. A new kind needs its name at the same position.
constexpr std::array<const char*, 5> kKindNames = {"device", "hub", "compliance", "loader", "typec_bridge"};
}

UsbDeviceSpec UsbDeviceSpec::Device(UsbSpeed speed)
{
    UsbDeviceSpec spec;
    spec.speed = speed;
    return spec;
}

UsbDeviceSpec UsbDeviceSpec::Hub(std::uint8_t ports, UsbSpeed speed)
{
    UsbDeviceSpec spec;
    spec.kind = UsbDeviceKind::Hub;
    spec.speed = speed;
    spec.ports = ports;
    spec.identity.productId = 0x0002;
    spec.identity.product = "Bench hub";
    return spec;
}

UsbDeviceSpec UsbDeviceSpec::Compliance(UsbSpeed speed)
{
    UsbDeviceSpec spec;
    spec.kind = UsbDeviceKind::ComplianceDevice;
    spec.speed = speed;
    spec.identity = ComplianceTestDevice::DefaultIdentity(speed);
    spec.endpoints = ComplianceTestDevice::DefaultEndpoints(speed);
    return spec;
}

UsbDeviceSpec UsbDeviceSpec::Loader(FirmwareChip chip)
{
    UsbDeviceSpec spec;
    spec.kind = UsbDeviceKind::FirmwareLoader;
    spec.chip = chip;
    // The speed comes from the chip and must be set before the identity and endpoints below, which
    // are chosen by it.
    spec.speed = FirmwareLoader::Shape(chip).speed;
    spec.loaderImage = FirmwareLoader::DefaultLoaderImage(chip);
    spec.firmwareImage = FirmwareLoader::DefaultFirmwareImage(chip);
    // Once programmed it answers as a MUTT of the chip's speed.
    spec.identity = ComplianceTestDevice::DefaultIdentity(spec.speed);
    spec.endpoints = ComplianceTestDevice::DefaultEndpoints(spec.speed);
    return spec;
}

UsbDeviceSpec UsbDeviceSpec::TypeCBridge(UsbSpeed speed, bool ppm)
{
    UsbDeviceSpec spec;
    spec.kind = UsbDeviceKind::TypeCBridge;
    spec.speed = speed;
    spec.ppm = ppm;
    spec.identity.productId = 0x0003;
    spec.identity.product = "Bench Type-C bridge";
    return spec;
}

UsbDeviceSpec& UsbDeviceSpec::with(std::uint8_t hubPort, UsbDeviceSpec child)
{
    // The argument replaces whatever port the child carried before.
    child.port = hubPort;
    children.push_back(std::move(child));
    return *this;
}

UsbDeviceSpec& UsbDeviceSpec::named(std::string text)
{
    name = std::move(text);
    return *this;
}

const char* UsbDeviceKindName(UsbDeviceKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<UsbDeviceKind> UsbDeviceKindNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (name == kKindNames[i])
            return static_cast<UsbDeviceKind>(i);
    return std::nullopt;
}
