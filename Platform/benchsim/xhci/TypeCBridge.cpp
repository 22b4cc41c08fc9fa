#include "benchsim/xhci/TypeCBridge.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbEnvironment.h"

#include <array>
#include <algorithm>
#include <string>

using namespace usb_wire;

namespace {

const FaultSwitch kSilentBridge{
    "xhci.bridge.silent",
    "the USB Type-C Bridge takes UCSI commands but never notifies on its interrupt endpoint: preparing the bridge for "
    "remote wake must fail"};

constexpr std::uint8_t kBridgeClass = 0x12;
constexpr std::uint8_t kBridgeCapabilityType = 0x21;
constexpr std::uint8_t kPpmSupported = 1u << 0;
constexpr std::uint8_t kInterruptType = 3;
constexpr std::uint16_t kNotificationSize = 8;
constexpr std::uint8_t kPollInterval = 8;
constexpr std::uint8_t kUcsiCommandRequest = 1;
constexpr std::size_t kCommandSize = 8;
constexpr std::size_t kInterfaceDescriptorEnd = 9 + 9;
// UCSI command codes the bridge knows: PPM reset, acknowledge command completed, set notification enable.
constexpr std::array<std::uint8_t, 3> kCommands = {0x01, 0x04, 0x05};
// The notification: the command-completed indicator, the top bit of its status word.
constexpr std::uint8_t kCommandCompleted = 0x80;

} // namespace

UsbDescriptorSet TypeCBridge::Descriptors(UsbSpeed speed, const UsbIdentity& identity, bool ppm)
{
    UsbInterfaceShape bridge;
    bridge.interfaceClass = kBridgeClass;
    bridge.endpoints.push_back({kNotificationEndpoint, kInterruptType, kNotificationSize, kPollInterval, 0,
                                kNotificationSize});
    UsbDescriptorSet set = UsbDescriptorSet::Made(speed, identity, {bridge});
    // The Bridge Capability descriptor follows the interface descriptor; byte 6 holds the PPM bit.
    Bytes& configuration = set.configurations[0];
    const Bytes capability{8, kBridgeCapabilityType, 0x00, 0x01, 0, 0, ppm ? kPpmSupported : std::uint8_t{0}, 0};
    configuration.insert(configuration.begin() + kInterfaceDescriptorEnd, capability.begin(), capability.end());
    const auto total = static_cast<std::uint16_t>(configuration.size());
    configuration[2] = static_cast<std::uint8_t>(total);
    configuration[3] = static_cast<std::uint8_t>(total >> 8);
    return set;
}

TypeCBridge::TypeCBridge(UsbEnvironment& environment, std::string name, UsbSpeed speed, const UsbIdentity& identity,
                         bool ppm)
    : UsbDevice(environment, std::move(name), speed, Descriptors(speed, identity, ppm))
{
}

void TypeCBridge::busReset()
{
    UsbDevice::busReset();
    m_Pending = 1;
}

Reply TypeCBridge::classRequest(const Setup& setup, std::span<const std::uint8_t> outData)
{
    if (state() != UsbDeviceState::Configured || setup.recipient() != kToInterface || setup.in() ||
        setup.bRequest != kUcsiCommandRequest || outData.size() != kCommandSize ||
        std::find(kCommands.begin(), kCommands.end(), outData[0]) == kCommands.end())
        return Reply::Stall();
    note("UCSI command " + std::to_string(outData[0]));
    ++m_Pending;
    return Reply::Ack();
}

Reply TypeCBridge::transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData, std::size_t inLength)
{
    if (endpointAddress != kNotificationEndpoint || state() != UsbDeviceState::Configured)
        return UsbDevice::transfer(endpointAddress, outData, inLength);
    if (m_Pending == 0 || m_Environment.faultOn(kSilentBridge))
        return Reply::Nak();
    --m_Pending;
    Bytes notification(std::min<std::size_t>(inLength, kNotificationSize), 0);
    if (notification.size() == kNotificationSize)
        notification[3] = kCommandCompleted;
    return Reply::Ack(std::move(notification));
}
