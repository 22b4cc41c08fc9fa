#pragma once
// What a bench places on an xHCI controller's connectors and hub ports: plain
// devices, hubs (a USB 2 half and, for a USB 3 hub, an Enhanced SuperSpeed
// half), compliance test devices, firmware loaders and USB Type-C Bridges. The builder and the
// bench file both describe devices this way.
#include "benchsim/xhci/ComplianceTestDevice.h"
#include "benchsim/xhci/FirmwareLoader.h"
#include "benchsim/xhci/UsbDescriptorSet.h"
#include "benchsim/xhci/UsbSpeed.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class UsbDeviceKind : std::uint8_t { Device, Hub, ComplianceDevice, FirmwareLoader, TypeCBridge };

struct UsbDeviceSpec {
    UsbDeviceKind kind = UsbDeviceKind::Device;
    // A hub's Enhanced SuperSpeed half runs at this speed; a USB 2 hub at high or full speed.
    UsbSpeed speed = UsbSpeed::High;
    // The connector (on a controller) or the hub port it is plugged into, from 1.
    std::uint8_t port = 1;
    std::string name;
    UsbIdentity identity;
    // The whole descriptor set, when the bench gives one instead of the made one.
    std::optional<UsbDescriptorSet> descriptors;
    // A device soldered to its port (the port's Device Removable bit).
    bool embedded = false;
    // Its upstream port accepts U1 and U2 whatever their enables (an exerciser playing a device).
    bool linkPmAccept = false;
    // Hubs.
    std::uint8_t ports = 4;
    bool multipleTT = false;
    // Whether both halves' BOS carry the (shared) Container ID capability, and its value (none:
    // one made from the hub's place).
    bool containerId = true;
    std::optional<std::array<std::uint8_t, 16>> containerIdValue;
    std::vector<UsbDeviceSpec> children;
    // Compliance test devices (and what a loader becomes).
    std::vector<ComplianceEndpointShape> endpoints;
    // Firmware loaders.
    FirmwareChip chip = FirmwareChip::Fx2;
    FirmwareImage loaderImage;
    FirmwareImage firmwareImage;
    // USB Type-C Bridges: whether the bridge offers a PPM.
    bool ppm = true;

    static UsbDeviceSpec Device(UsbSpeed speed);
    // A USB 3 hub whose Enhanced SuperSpeed half runs at `speed`, or a USB 2
    // hub when `speed` is high or full.
    static UsbDeviceSpec Hub(std::uint8_t ports, UsbSpeed speed = UsbSpeed::Gen1x1);
    static UsbDeviceSpec Compliance(UsbSpeed speed);
    static UsbDeviceSpec Loader(FirmwareChip chip);
    static UsbDeviceSpec TypeCBridge(UsbSpeed speed, bool ppm = true);

    // Plugs a device into one of this hub's ports.
    UsbDeviceSpec& with(std::uint8_t hubPort, UsbDeviceSpec child);
    UsbDeviceSpec& named(std::string text);
};

const char* UsbDeviceKindName(UsbDeviceKind kind);
std::optional<UsbDeviceKind> UsbDeviceKindNamed(std::string_view name);
