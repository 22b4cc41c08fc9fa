#include "benchsim/xhci/UsbDevice.h"

#include "groundwork/ByteOrder.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbEnvironment.h"

#include <ostream>
#include <string>

using namespace usb_wire;

namespace {

const FaultSwitch kBadDescriptorLength{
    "xhci.device.bad_descriptor_length",
    "the device descriptor's bLength reads 17 instead of 18: the device descriptor check must fail"};
const FaultSwitch kBadDescriptorType{
    "xhci.device.bad_descriptor_type",
    "the device descriptor's bDescriptorType reads 2 (configuration) instead of 1: the device descriptor check must "
    "fail"};
const FaultSwitch kShortConfiguration{
    "xhci.device.short_configuration",
    "a request for the whole configuration descriptor gets 4 bytes fewer than its wTotalLength: reading the full "
    "configuration must fail as short"};
const FaultSwitch kUnexpectedStall{
    "xhci.device.unexpected_stall",
    "the device stalls GET_STATUS (to itself, an interface or an endpoint), which a device must always answer: the "
    "standard request checks must fail"};
const FaultSwitch kNoRemoteWake{
    "xhci.device.no_remote_wake",
    "the device accepts function remote wake and reports it enabled, but never signals a wake: the remote wake check "
    "must fail"};
const FaultSwitch kStrayConfigurationSummary{
    "xhci.device.stray_configuration_summary",
    "the BOS carries a Configuration Summary descriptor although the device has one configuration: the "
    "configuration summary check must fail"};
const FaultSwitch kUnpairedSublinkAttribute{
    "xhci.device.unpaired_sublink_attribute",
    "the SuperSpeedPlus capability of a Gen 2 device leaves out its last transmit attribute (an odd attribute count): "
    "the SuperSpeedPlus capability check must fail"};
const FaultSwitch kIgnoresEndpointHalt{
    "xhci.device.ignores_endpoint_halt",
    "the device acknowledges SET_FEATURE(ENDPOINT_HALT) but its endpoints never halt: the halt endpoint check must "
    "fail"};
const FaultSwitch kIgnoresSetAddress{
    "xhci.device.ignores_set_address",
    "the device acknowledges SET_ADDRESS but keeps answering at address 0: enumeration and the address checks must "
    "fail"};

constexpr std::uint8_t kUsbDeviceMaxAddress = 127;
constexpr std::uint8_t kCapabilityConfigurationSummary = 0x10;

// The BOS with a Configuration Summary capability (version 1.00, vendor
// class, configuration 0) added at its end.
Bytes WithConfigurationSummary(Bytes bos)
{
    const Bytes summary{10, DeviceCapabilityDescriptor, kCapabilityConfigurationSummary, 0x00, 0x01, 0xFF, 0, 0, 1, 0};
    bos.insert(bos.end(), summary.begin(), summary.end());
    const auto total = static_cast<std::uint16_t>(bos.size());
    bos[2] = static_cast<std::uint8_t>(total);
    bos[3] = static_cast<std::uint8_t>(total >> 8);
    ++bos[4];
    return bos;
}
// The BOS with the last sublink speed attribute of its SuperSpeedPlus
// capability cut off: the count, bLength and wTotalLength follow.
Bytes WithUnpairedSublinkAttribute(Bytes bos)
{
    constexpr std::uint8_t kCapabilitySuperSpeedPlus = 0x0A;
    constexpr std::size_t kAttributeSize = 4;
    constexpr std::size_t kSspHeader = 12;
    for (std::size_t at = 5; at + kSspHeader <= bos.size() && bos[at] >= 3; at += bos[at]) {
        if (bos[at + 1] != DeviceCapabilityDescriptor || bos[at + 2] != kCapabilitySuperSpeedPlus ||
            (bos[at + 4] & 0x1F) == 0)
            continue;
        const std::size_t end = at + bos[at];
        bos.erase(bos.begin() + static_cast<std::ptrdiff_t>(end - kAttributeSize),
                  bos.begin() + static_cast<std::ptrdiff_t>(end));
        bos[at] = static_cast<std::uint8_t>(bos[at] - kAttributeSize);
        --bos[at + 4];
        const auto total = static_cast<std::uint16_t>(bos.size());
        bos[2] = static_cast<std::uint8_t>(total);
        bos[3] = static_cast<std::uint8_t>(total >> 8);
        break;
    }
    return bos;
}
constexpr std::size_t kConfigurationHeader = 9;
constexpr std::size_t kShortBy = 4;
constexpr std::uint8_t kSelfPowered = 0x40;
constexpr std::uint8_t kRemoteWakeup = 0x20;
// The suspend options of SET_FEATURE(FUNCTION_SUSPEND), in wIndex's high byte.
constexpr std::uint8_t kFunctionSuspend = 0x01;
constexpr std::uint8_t kFunctionRemoteWake = 0x02;
constexpr std::uint32_t kUsbDeviceUsb2ExtensionLpm = 1u << 1;
constexpr std::uint8_t kUsbDeviceCapabilityUsb2Extension = 0x02;

Bytes Word(std::uint16_t value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }

const char* StateName(UsbDeviceState state)
{
    switch (state) {
    case UsbDeviceState::Attached: return "attached";
    case UsbDeviceState::Default: return "default";
    case UsbDeviceState::Address: return "addressed";
    case UsbDeviceState::Configured: return "configured";
    }
    return "?";
}

} // namespace

UsbDevice::UsbDevice(UsbEnvironment& environment, std::string name, UsbSpeed speed, UsbDescriptorSet descriptors)
    : m_Environment(environment), m_Descriptors(std::move(descriptors)), m_Name(std::move(name)), m_Speed(speed)
{
}

UsbDevice::~UsbDevice() = default;

void UsbDevice::describe(std::ostream& out, const std::string& indent) const
{
    out << indent << m_Name << ": " << usb_speeds::Name(m_Speed) << " speed, VID " << std::hex << m_Descriptors.vendorId()
        << " PID " << m_Descriptors.productId() << std::dec << ", " << StateName(m_State) << '\n';
}

bool UsbDevice::lpmCapable() const
{
    const Bytes& bos = m_Descriptors.bos;
    for (std::size_t at = 5; at + 7 <= bos.size() && bos[at] >= 3; at += bos[at])
        if (bos[at + 1] == DeviceCapabilityDescriptor && bos[at + 2] == kUsbDeviceCapabilityUsb2Extension)
            return (byteorder::GetLe<std::uint32_t>(&bos[at + 3]) & kUsbDeviceUsb2ExtensionLpm) != 0;
    return false;
}

void UsbDevice::refuse(std::string_view why) const { m_Environment.refused(m_Name.c_str(), why); }
void UsbDevice::note(std::string_view text) const { m_Environment.note(m_Name.c_str(), text); }

void UsbDevice::busReset()
{
    m_State = UsbDeviceState::Default;
    m_Address = 0;
    m_Configuration = 0;
    m_Suspended = false;
    m_RemoteWakeEnabled = m_U1Enabled = m_U2Enabled = m_LtmEnabled = false;
    m_Halted.clear();
    m_AlternateSettings.clear();
    m_SuspendedFunctions.clear();
    m_WakeFunctions.clear();
}

void UsbDevice::powerLost()
{
    busReset();
    m_State = UsbDeviceState::Attached;
}

void UsbDevice::setSuspended(bool suspended) { m_Suspended = suspended; }

std::optional<std::uint8_t> UsbDevice::wakeRequest() const
{
    if (!m_Suspended || m_State != UsbDeviceState::Configured || (faultTarget() && m_Environment.faultOn(kNoRemoteWake)))
        return std::nullopt;
    if (usb_speeds::IsSuperSpeed(m_Speed))
        return m_WakeFunctions.empty() ? std::nullopt : std::optional(*m_WakeFunctions.begin());
    return m_RemoteWakeEnabled ? std::optional<std::uint8_t>(0) : std::nullopt;
}

Bytes UsbDevice::deviceDescriptor() const
{
    Bytes device = m_Descriptors.device;
    if (faultTarget() && m_Environment.faultOn(kBadDescriptorLength) && !device.empty())
        device[0] = 17;
    if (faultTarget() && m_Environment.faultOn(kBadDescriptorType) && device.size() > 1)
        device[1] = ConfigurationDescriptor;
    return device;
}

bool UsbDevice::hasEndpoint(std::uint8_t endpointAddress) const
{
    if ((endpointAddress & 0x7F) == 0)
        return true;
    const Bytes* configuration = m_Descriptors.configurationWithValue(m_Configuration);
    if (m_State != UsbDeviceState::Configured || configuration == nullptr)
        return false;
    for (const UsbEndpointShape& endpoint : UsbDescriptorSet::Endpoints(*configuration))
        if (endpoint.address == endpointAddress)
            return true;
    return false;
}

Reply UsbDevice::control(const Setup& setup, std::span<const std::uint8_t> outData)
{
    if (m_State == UsbDeviceState::Attached)
        return Reply::Silence();
    switch (setup.type()) {
    case kStandard: return standardRequest(setup, outData);
    case kClass: return classRequest(setup, outData);
    case kVendor: return vendorRequest(setup, outData);
    default: return Reply::Stall();
    }
}

Reply UsbDevice::classRequest(const Setup&, std::span<const std::uint8_t>) { return Reply::Stall(); }
Reply UsbDevice::vendorRequest(const Setup&, std::span<const std::uint8_t>) { return Reply::Stall(); }

Reply UsbDevice::transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t>, std::size_t)
{
    if (!hasEndpoint(endpointAddress))
        return Reply::Silence();
    if (halted(endpointAddress))
        return Reply::Stall();
    // A plain device takes what it is sent and has nothing to send.
    return (endpointAddress & 0x80) != 0 ? Reply::Nak() : Reply::Ack();
}

Reply UsbDevice::standardRequest(const Setup& setup, std::span<const std::uint8_t> outData)
{
    const bool configured = m_State == UsbDeviceState::Configured;
    switch (setup.bRequest) {
    case GetDescriptor: return getDescriptor(setup);
    case SetAddress: return setAddress(setup);
    case GetStatus: return getStatus(setup);
    case ClearFeature: return feature(setup, false);
    case SetFeature: return feature(setup, true);
    case GetConfiguration:
        return m_State == UsbDeviceState::Default ? Reply::Stall() : Answer(setup, Bytes{m_Configuration});
    case SetConfiguration: return setConfiguration(setup);
    case GetInterface: {
        const auto number = static_cast<std::uint8_t>(setup.wIndex);
        const Bytes* active = m_Descriptors.configurationWithValue(m_Configuration);
        if (!configured || active == nullptr || !UsbDescriptorSet::HasInterface(*active, number, 0))
            return Reply::Stall();
        return Answer(setup, Bytes{m_AlternateSettings[number]});
    }
    case SetInterface: {
        const auto number = static_cast<std::uint8_t>(setup.wIndex);
        const auto alternate = static_cast<std::uint8_t>(setup.wValue);
        const Bytes* active = m_Descriptors.configurationWithValue(m_Configuration);
        if (!configured || active == nullptr || !UsbDescriptorSet::HasInterface(*active, number, alternate))
            return Reply::Stall();
        m_AlternateSettings[number] = alternate;
        return Reply::Ack();
    }
    case SetSel:
        return usb_speeds::IsSuperSpeed(m_Speed) && outData.size() == 6 ? Reply::Ack() : Reply::Stall();
    case SetIsochDelay: return usb_speeds::IsSuperSpeed(m_Speed) ? Reply::Ack() : Reply::Stall();
    default: return Reply::Stall();
    }
}

Reply UsbDevice::getDescriptor(const Setup& setup)
{
    if (setup.recipient() != kToDevice)
        return Reply::Stall();
    const auto type = static_cast<std::uint8_t>(setup.wValue >> 8);
    const auto index = static_cast<std::uint8_t>(setup.wValue);
    switch (type) {
    case DeviceDescriptor: return Answer(setup, deviceDescriptor());
    case ConfigurationDescriptor: {
        if (index >= m_Descriptors.configurations.size())
            return Reply::Stall();
        Bytes configuration = m_Descriptors.configurations[index];
        // Asked for more than its header, the device stops short of the whole descriptor.
        if (faultTarget() && m_Environment.faultOn(kShortConfiguration) && setup.wLength > kConfigurationHeader &&
            configuration.size() > kConfigurationHeader + kShortBy)
            configuration.resize(configuration.size() - kShortBy);
        return Answer(setup, configuration);
    }
    case StringDescriptor: {
        auto it = m_Descriptors.strings.find(index);
        return it == m_Descriptors.strings.end() ? Reply::Stall() : Answer(setup, it->second);
    }
    case DeviceQualifierDescriptor:
        return m_Descriptors.qualifier.empty() ? Reply::Stall() : Answer(setup, m_Descriptors.qualifier);
    case OtherSpeedConfigurationDescriptor: {
        if (m_Descriptors.qualifier.empty() || index >= m_Descriptors.configurations.size())
            return Reply::Stall();
        Bytes other = m_Descriptors.configurations[index];
        other[1] = OtherSpeedConfigurationDescriptor;
        return Answer(setup, other);
    }
    case BosDescriptor: {
        if (m_Descriptors.bos.empty())
            return Reply::Stall();
        Bytes bos = m_Descriptors.bos;
        if (faultTarget() && m_Environment.faultOn(kStrayConfigurationSummary))
            bos = WithConfigurationSummary(std::move(bos));
        if (faultTarget() && m_Environment.faultOn(kUnpairedSublinkAttribute))
            bos = WithUnpairedSublinkAttribute(std::move(bos));
        return Answer(setup, bos);
    }
    default: return Reply::Stall();
    }
}

Reply UsbDevice::setAddress(const Setup& setup)
{
    if (setup.wValue > kUsbDeviceMaxAddress || setup.wIndex != 0 || setup.wLength != 0 ||
        m_State == UsbDeviceState::Configured) {
        refuse("SET_ADDRESS refused in this state or with these values");
        return Reply::Stall();
    }
    if (faultTarget() && m_Environment.faultOn(kIgnoresSetAddress)) {
        note("SET_ADDRESS acknowledged and ignored");
        return Reply::Ack();
    }
    m_Address = static_cast<std::uint8_t>(setup.wValue);
    m_State = m_Address == 0 ? UsbDeviceState::Default : UsbDeviceState::Address;
    note("address " + std::to_string(m_Address));
    return Reply::Ack();
}

Reply UsbDevice::setConfiguration(const Setup& setup)
{
    const auto value = static_cast<std::uint8_t>(setup.wValue);
    if (m_State == UsbDeviceState::Default)
        return Reply::Stall();
    if (value == 0) {
        m_Configuration = 0;
        m_State = UsbDeviceState::Address;
        return Reply::Ack();
    }
    if (m_Descriptors.configurationWithValue(value) == nullptr) {
        refuse("SET_CONFIGURATION to a value no configuration has");
        return Reply::Stall();
    }
    m_Configuration = value;
    m_State = UsbDeviceState::Configured;
    m_Halted.clear();
    m_AlternateSettings.clear();
    return Reply::Ack();
}

Reply UsbDevice::getStatus(const Setup& setup)
{
    if (setup.wValue != 0 || setup.wLength < 2)
        return Reply::Stall();
    if (faultTarget() && m_Environment.faultOn(kUnexpectedStall))
        return Reply::Stall();
    switch (setup.recipient()) {
    case kToDevice: {
        const Bytes* active = m_Descriptors.configurationWithValue(m_Configuration);
        const std::uint8_t attributes = active != nullptr ? (*active)[7]
                                        : m_Descriptors.configurations.empty() ? 0
                                                                              : m_Descriptors.configurations[0][7];
        std::uint16_t status = (attributes & kSelfPowered) != 0 ? 1 : 0;
        status |= m_RemoteWakeEnabled ? 2 : 0;
        if (usb_speeds::IsSuperSpeed(m_Speed))
            status |= (m_U1Enabled ? 4 : 0) | (m_U2Enabled ? 8 : 0) | (m_LtmEnabled ? 16 : 0);
        return Answer(setup, Word(status));
    }
    case kToInterface: {
        const Bytes* active = m_Descriptors.configurationWithValue(m_Configuration);
        const auto number = static_cast<std::uint8_t>(setup.wIndex);
        if (m_State != UsbDeviceState::Configured || active == nullptr ||
            !UsbDescriptorSet::HasInterface(*active, number, 0))
            return Reply::Stall();
        // Function remote wake capable (the configuration's remote wakeup attribute) and enabled.
        std::uint16_t status = ((*active)[7] & kRemoteWakeup) != 0 ? 1 : 0;
        status |= m_WakeFunctions.contains(number) ? 2 : 0;
        return Answer(setup, Word(status));
    }
    case kToEndpoint: {
        const auto endpoint = static_cast<std::uint8_t>(setup.wIndex);
        if (!hasEndpoint(endpoint))
            return Reply::Stall();
        return Answer(setup, Word(halted(endpoint) ? 1 : 0));
    }
    default: return Reply::Stall();
    }
}

Reply UsbDevice::feature(const Setup& setup, bool set)
{
    const bool superSpeed = usb_speeds::IsSuperSpeed(m_Speed);
    switch (setup.recipient()) {
    case kToDevice:
        switch (setup.wValue) {
        case DeviceRemoteWakeup: m_RemoteWakeEnabled = set; return Reply::Ack();
        case TestMode:
            if (!set || superSpeed)
                return Reply::Stall();
            m_TestMode = static_cast<std::uint8_t>(setup.wIndex >> 8);
            return Reply::Ack();
        case U1Enable:
        case U2Enable:
        case LtmEnable:
            if (!superSpeed || m_State != UsbDeviceState::Configured)
                return Reply::Stall();
            (setup.wValue == U1Enable ? m_U1Enabled : setup.wValue == U2Enable ? m_U2Enabled : m_LtmEnabled) = set;
            return Reply::Ack();
        default: return Reply::Stall();
        }
    case kToInterface: {
        const Bytes* active = m_Descriptors.configurationWithValue(m_Configuration);
        const auto number = static_cast<std::uint8_t>(setup.wIndex);
        if (!superSpeed || setup.wValue != FunctionSuspend || active == nullptr ||
            !UsbDescriptorSet::HasInterface(*active, number, 0))
            return Reply::Stall();
        const auto options = static_cast<std::uint8_t>(set ? setup.wIndex >> 8 : 0);
        if ((options & kFunctionSuspend) != 0)
            m_SuspendedFunctions.insert(number);
        else
            m_SuspendedFunctions.erase(number);
        if ((options & kFunctionRemoteWake) != 0)
            m_WakeFunctions.insert(number);
        else
            m_WakeFunctions.erase(number);
        return Reply::Ack();
    }
    case kToEndpoint: {
        const auto endpoint = static_cast<std::uint8_t>(setup.wIndex);
        if (setup.wValue != EndpointHalt || !hasEndpoint(endpoint))
            return Reply::Stall();
        if ((endpoint & 0x7F) == 0)
            return Reply::Ack();
        if (set) {
            if (!(faultTarget() && m_Environment.faultOn(kIgnoresEndpointHalt)))
                m_Halted.insert(endpoint);
        } else
            m_Halted.erase(endpoint);
        return Reply::Ack();
    }
    default: return Reply::Stall();
    }
}
