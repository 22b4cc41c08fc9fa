#pragma once
// The descriptors one device model answers GET_DESCRIPTOR with: given whole by
// the bench file, or made here for a device of a speed and class.
#include "benchsim/xhci/UsbSpeed.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// What a made descriptor set says about its device.
struct UsbIdentity {
    std::uint16_t vendorId = 0x1209;
    std::uint16_t productId = 0x0001;
    std::uint16_t bcdDevice = 0x0100;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint16_t bcdUSB = 0; // 0: the usual one for the speed
    std::string manufacturer = "Quillmark Bench";
    std::string product = "Bench device";
    std::string serial = "0001";
};

// One endpoint of a made configuration.
struct UsbEndpointShape {
    std::uint8_t address = 0;
    std::uint8_t attributes = 2; // transfer type in bits 0-1
    std::uint16_t maxPacketSize = 0;
    std::uint8_t interval = 0;
    std::uint8_t maxBurst = 0;           // SuperSpeed companion
    std::uint16_t bytesPerInterval = 0;  // SuperSpeed companion
};

// One interface of a made configuration.
struct UsbInterfaceShape {
    std::uint8_t interfaceClass = 0xFF;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    std::uint8_t alternate = 0;
    std::vector<UsbEndpointShape> endpoints;
};

class UsbDescriptorSet {
public:
    // The whole set of a device of this speed: device descriptor, one
    // configuration of the given interfaces, strings, and a BOS for bcdUSB
    // 2.01 and above. `lpm` says whether its USB 2.0 extension offers L1.
    static UsbDescriptorSet Made(UsbSpeed speed, const UsbIdentity& identity,
                                 const std::vector<UsbInterfaceShape>& interfaces, bool lpm = true,
                                 std::uint8_t configurationAttributes = 0xA0);
    // The interfaces a plain device of this speed has: a vendor interface with
    // a bulk pair (an interrupt IN endpoint at low speed).
    static std::vector<UsbInterfaceShape> PlainInterfaces(UsbSpeed speed);

    Bytes device;
    std::vector<Bytes> configurations;
    Bytes bos;                          // empty: the device has none
    Bytes qualifier;                    // empty: not a high-speed capable USB 2 device
    std::map<std::uint8_t, Bytes> strings; // 0: the language IDs

    std::uint16_t bcdUSB() const;
    std::uint8_t maxPacketSize0() const;
    std::uint8_t deviceClass() const;
    std::uint16_t vendorId() const;
    std::uint16_t productId() const;
    // The configuration whose bConfigurationValue is value; null when none.
    const Bytes* configurationWithValue(std::uint8_t value) const;
    // Whether a configuration holds an interface with this number and alternate setting.
    static bool HasInterface(const Bytes& configuration, std::uint8_t number, std::uint8_t alternate);
    // The endpoint descriptors of a configuration's interfaces in the given alternate settings.
    static std::vector<UsbEndpointShape> Endpoints(const Bytes& configuration);

    // The USB 2.0 extension, SuperSpeed, SuperSpeedPlus and container ID
    // capabilities a device of this speed reports.
    static Bytes MadeBos(UsbSpeed speed, bool lpm, const std::optional<std::array<std::uint8_t, 16>>& containerId);
    static Bytes StringOf(const std::string& text);
};
