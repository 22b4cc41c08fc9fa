#pragma once
// What travels between the host and a device model: setup packets and the
// device's answers (a handshake with the data of an IN stage).
#include <cstdint>
#include <span>
#include <vector>

namespace usb_wire {

struct Setup {
    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;

    bool in() const { return (bmRequestType & 0x80) != 0; }
    std::uint8_t type() const { return bmRequestType & 0x60; }
    std::uint8_t recipient() const { return bmRequestType & 0x1F; }
};

// Request type and recipient fields of bmRequestType.
inline constexpr std::uint8_t kStandard = 0x00;
inline constexpr std::uint8_t kClass = 0x20;
inline constexpr std::uint8_t kVendor = 0x40;
inline constexpr std::uint8_t kToDevice = 0;
inline constexpr std::uint8_t kToInterface = 1;
inline constexpr std::uint8_t kToEndpoint = 2;
inline constexpr std::uint8_t kToOther = 3;

// Standard requests of the USB 2.0 and USB 3.x definitions.
enum StandardRequest : std::uint8_t {
    GetStatus = 0,
    ClearFeature = 1,
    SetFeature = 3,
    SetAddress = 5,
    GetDescriptor = 6,
    SetDescriptor = 7,
    GetConfiguration = 8,
    SetConfiguration = 9,
    GetInterface = 10,
    SetInterface = 11,
    SynchFrame = 12,
    SetSel = 0x30,
    SetIsochDelay = 0x31,
};

// Descriptor types.
enum DescriptorType : std::uint8_t {
    DeviceDescriptor = 1,
    ConfigurationDescriptor = 2,
    StringDescriptor = 3,
    InterfaceDescriptor = 4,
    EndpointDescriptor = 5,
    DeviceQualifierDescriptor = 6,
    OtherSpeedConfigurationDescriptor = 7,
    BosDescriptor = 15,
    DeviceCapabilityDescriptor = 16,
    Usb2HubDescriptor = 0x29,
    Usb3HubDescriptor = 0x2A,
    EndpointCompanionDescriptor = 0x30,
};

// Standard feature selectors.
enum Feature : std::uint8_t {
    EndpointHalt = 0,
    FunctionSuspend = 0,
    DeviceRemoteWakeup = 1,
    TestMode = 2,
    U1Enable = 48,
    U2Enable = 49,
    LtmEnable = 50,
};

// The device's part of a transaction.
enum class Handshake : std::uint8_t {
    Ack,     // done; IN data, if any, in `data`
    Nak,     // not ready: the host tries again later
    Stall,   // the request or endpoint is refused
    Silence, // no answer at all (not addressed, disconnected, ignoring)
};

struct Reply {
    Handshake handshake = Handshake::Ack;
    std::vector<std::uint8_t> data;

    static Reply Ack() { return {}; }
    static Reply Ack(std::vector<std::uint8_t> bytes) { return {Handshake::Ack, std::move(bytes)}; }
    static Reply Stall() { return {Handshake::Stall, {}}; }
    static Reply Nak() { return {Handshake::Nak, {}}; }
    static Reply Silence() { return {Handshake::Silence, {}}; }
};

// A reply of bytes cut to what the setup packet asks for.
Reply Answer(const Setup& setup, std::span<const std::uint8_t> bytes);

} // namespace usb_wire
