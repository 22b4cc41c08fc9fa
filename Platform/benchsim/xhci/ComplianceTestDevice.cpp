#include "benchsim/xhci/ComplianceTestDevice.h"

#include "groundwork/ByteOrder.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbEnvironment.h"

#include <algorithm>

using namespace usb_wire;

namespace {

const FaultSwitch kLoopbackDropsByte{
    "xhci.compliance.loopback_drops_byte",
    "the compliance test device loops every OUT transfer back one byte short: the bulk loopback check (TD 9.008) must "
    "fail with \"Loopback write/read buffer compare failure\""};

constexpr std::uint8_t kComplianceClass = 0xDC;
constexpr std::uint32_t kVersion = 0x00020001;
constexpr std::size_t kChangeInfoSize = 16;
constexpr std::uint8_t kTestStatusLength = 12;

enum VendorRequest : std::uint8_t {
    IsochInterruptValidation = 0x17,
    ChangeEndPoint = 0x51,
    DisconnectReconnect = 0x52,
    ResourceTable = 0x53,
    SetPid = 0x54,
    AutomaticRemoteWakeup = 0x55,
    TransferCount = 0x58,
    VersionAndLpm = 0x59,
    ControlWrite = 0x5B,
    ControlRead = 0x5C,
    FirstRate = 0x5E,
    NrdyRate = 0x61,
    TimeoutRate = 0x62,
    StallRate = 0x63,
    LastRate = 0x6C,
    TestDeviceStatus = 0x6D,
    MuttSpeed = 0x70,
    MuttReconnect = 0x71,
};

// Response-mode bits of a USB 2 endpoint change.
constexpr std::uint8_t kRespondStall = 1u << 0;
constexpr std::uint8_t kRespondNrdy = 1u << 1;
constexpr std::uint8_t kRespondTimeout = 1u << 2;

void PutEntry(Bytes& bytes, std::uint16_t maxPacket, bool superSpeed, std::uint8_t burst, std::uint8_t mult)
{
    bytes.push_back(maxPacket != 0 ? 1 : 0);
    bytes.push_back(static_cast<std::uint8_t>(maxPacket));
    bytes.push_back(static_cast<std::uint8_t>(maxPacket >> 8));
    bytes.push_back(0);
    if (superSpeed)
        bytes.insert(bytes.end(), {maxPacket != 0 ? burst : std::uint8_t{0}, maxPacket != 0 ? mult : std::uint8_t{0},
                                   0, 0});
}

} // namespace

std::vector<ComplianceEndpointShape> ComplianceTestDevice::DefaultEndpoints(UsbSpeed speed)
{
    const bool superSpeed = usb_speeds::IsSuperSpeed(speed);
    ComplianceEndpointShape shape;
    shape.bulkMaxPacket = superSpeed ? 1024 : speed == UsbSpeed::High ? 512 : 64;
    shape.interruptMaxPacket = superSpeed || speed == UsbSpeed::High ? 1024 : 64;
    shape.isochronousMaxPacket = superSpeed || speed == UsbSpeed::High ? 1024 : 1023;
    shape.maxBurst = superSpeed ? 15 : 0;
    shape.maxMult = superSpeed ? 2 : 0;
    std::vector<ComplianceEndpointShape> endpoints;
    for (std::uint8_t pair = 0; pair < 2; ++pair) {
        ComplianceEndpointShape out = shape;
        out.address = static_cast<std::uint8_t>(pair + 1);
        out.partner = static_cast<std::uint8_t>(2 * pair + 1);
        ComplianceEndpointShape in = shape;
        in.address = static_cast<std::uint8_t>(0x80 | (pair + 1));
        in.partner = static_cast<std::uint8_t>(2 * pair);
        endpoints.push_back(out);
        endpoints.push_back(in);
    }
    return endpoints;
}

UsbIdentity ComplianceTestDevice::DefaultIdentity(UsbSpeed speed)
{
    UsbIdentity identity;
    identity.vendorId = 0x045E;
    identity.productId = 0x078F;
    identity.deviceClass = kComplianceClass;
    identity.deviceSubClass = 1;
    identity.deviceProtocol = 3;
    identity.bcdUSB = usb_speeds::IsSuperSpeed(speed) ? 0x0320 : 0x0200;
    identity.manufacturer = "Quillmark Bench";
    identity.product = "Compliance test device";
    return identity;
}

ComplianceTestDevice::ComplianceTestDevice(UsbEnvironment& environment, std::string name, UsbSpeed speed,
                                           UsbIdentity identity, std::vector<ComplianceEndpointShape> endpoints)
    : UsbDevice(environment, std::move(name), speed,
                UsbDescriptorSet::Made(speed, identity, UsbDescriptorSet::PlainInterfaces(speed)))
{
    for (const ComplianceEndpointShape& shape : endpoints) {
        Endpoint endpoint;
        endpoint.shape = shape;
        endpoint.address = shape.address;
        endpoint.maxPacket = shape.bulkMaxPacket;
        m_Endpoints.push_back(endpoint);
    }
}

std::uint32_t ComplianceTestDevice::transferCount(std::size_t index) const
{
    return index < m_Endpoints.size() ? m_Endpoints[index].transfers : 0;
}

Bytes ComplianceTestDevice::resourceTable() const
{
    const bool superSpeed = usb_speeds::IsSuperSpeed(speed());
    Bytes table{static_cast<std::uint8_t>(m_Endpoints.size())};
    for (const Endpoint& endpoint : m_Endpoints) {
        const ComplianceEndpointShape& s = endpoint.shape;
        table.insert(table.end(), {s.address, s.partner, s.capabilityFlags, superSpeed ? std::uint8_t{0} : s.responseModes});
        PutEntry(table, s.bulkMaxPacket, superSpeed, s.maxBurst, 0);
        PutEntry(table, s.interruptMaxPacket, superSpeed, s.maxBurst, 0);
        PutEntry(table, s.isochronousMaxPacket, superSpeed, s.maxBurst, s.maxMult);
        PutEntry(table, s.controlMaxPacket, superSpeed, 0, 0);
    }
    return table;
}

ComplianceTestDevice::Endpoint* ComplianceTestDevice::endpointAt(std::uint8_t address)
{
    for (Endpoint& endpoint : m_Endpoints)
        if (endpoint.address == address && endpoint.enabled)
            return &endpoint;
    return nullptr;
}

Reply ComplianceTestDevice::changeEndpoint(const Setup& setup, std::span<const std::uint8_t> data)
{
    if (setup.wIndex >= m_Endpoints.size() || data.size() < kChangeInfoSize)
        return Reply::Stall();
    Endpoint& endpoint = m_Endpoints[setup.wIndex];
    const std::uint8_t flags = data[0];
    endpoint.enabled = (flags & 1) != 0;
    endpoint.loopback = (flags & 2) != 0;
    endpoint.type = static_cast<std::uint8_t>((flags >> 2) & 3);
    if (!usb_speeds::IsSuperSpeed(speed()) && data[1] != 0)
        endpoint.address = data[1];
    endpoint.maxPacket = byteorder::GetLe<std::uint16_t>(&data[2]);
    endpoint.pattern = byteorder::GetLe<std::uint32_t>(&data[4]);
    endpoint.responseMode = usb_speeds::IsSuperSpeed(speed()) ? 0 : data[13];
    endpoint.queued.clear();
    return Reply::Ack();
}

Reply ComplianceTestDevice::vendorRequest(const Setup& setup, std::span<const std::uint8_t> outData)
{
    if (state() == UsbDeviceState::Default)
        return Reply::Stall();
    if (setup.in()) {
        switch (setup.bRequest) {
        case ResourceTable: return Answer(setup, resourceTable());
        case TransferCount: {
            if (setup.wIndex >= m_Endpoints.size())
                return Reply::Stall();
            Bytes count(4);
            byteorder::PutLe<std::uint32_t>(count.data(), m_Endpoints[setup.wIndex].transfers);
            return Answer(setup, count);
        }
        case VersionAndLpm: {
            Bytes version(4);
            byteorder::PutLe<std::uint32_t>(version.data(), kVersion);
            return Answer(setup, version);
        }
        case ControlRead: return Answer(setup, m_ControlData);
        case TestDeviceStatus: return Answer(setup, Bytes(kTestStatusLength, 0));
        case IsochInterruptValidation: {
            Bytes value(2);
            byteorder::PutLe<std::uint16_t>(value.data(), m_Validation);
            return Answer(setup, value);
        }
        default: return Reply::Stall();
        }
    }
    switch (setup.bRequest) {
    case ChangeEndPoint: return changeEndpoint(setup, outData);
    case ControlWrite: m_ControlData.assign(outData.begin(), outData.end()); return Reply::Ack();
    case VersionAndLpm: return outData.size() == 1 ? Reply::Ack() : Reply::Stall();
    case IsochInterruptValidation: m_Validation = setup.wValue; return Reply::Ack();
    case DisconnectReconnect:
    case MuttReconnect:
        // The device drops off its port and connects again.
        m_Environment.reattach(*this, *this);
        return Reply::Ack();
    case SetPid:
    case AutomaticRemoteWakeup:
    case MuttSpeed: return Reply::Ack();
    default:
        if (setup.bRequest >= FirstRate && setup.bRequest <= LastRate) {
            m_Rates[{setup.bRequest, setup.wIndex}] = setup.wValue;
            return Reply::Ack();
        }
        return Reply::Stall();
    }
}

std::optional<Reply> ComplianceTestDevice::injected(const Endpoint& endpoint) const
{
    auto rate = [&](std::uint8_t request) {
        auto it = m_Rates.find({request, endpoint.address});
        return it != m_Rates.end() && it->second != 0;
    };
    if ((endpoint.responseMode & kRespondStall) != 0 || rate(StallRate))
        return Reply::Stall();
    if ((endpoint.responseMode & (kRespondNrdy | kRespondTimeout)) != 0 || rate(NrdyRate) || rate(TimeoutRate))
        return Reply::Nak();
    return std::nullopt;
}

Reply ComplianceTestDevice::transfer(std::uint8_t endpointAddress, std::span<const std::uint8_t> outData,
                                     std::size_t inLength)
{
    if (state() != UsbDeviceState::Configured)
        return Reply::Silence();
    Endpoint* endpoint = endpointAt(endpointAddress);
    if (endpoint == nullptr)
        return Reply::Silence();
    if (std::optional<Reply> refused = injected(*endpoint))
        return *refused;
    if ((endpointAddress & 0x80) == 0) {
        ++endpoint->transfers;
        if (endpoint->loopback && endpoint->shape.partner < m_Endpoints.size()) {
            const std::size_t kept =
                m_Environment.faultOn(kLoopbackDropsByte) && !outData.empty() ? outData.size() - 1 : outData.size();
            m_Endpoints[endpoint->shape.partner].queued.emplace_back(outData.begin(), outData.begin() + kept);
        }
        return Reply::Ack();
    }
    if (!endpoint->queued.empty()) {
        Bytes data = std::move(endpoint->queued.front());
        endpoint->queued.pop_front();
        ++endpoint->transfers;
        return Reply::Ack(std::move(data));
    }
    // Nothing looped back yet: wait for it, or send the pattern when no loop feeds this endpoint.
    const bool fed = endpoint->shape.partner < m_Endpoints.size() && m_Endpoints[endpoint->shape.partner].loopback;
    if (fed)
        return Reply::Nak();
    Bytes data(inLength);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(endpoint->pattern >> (8 * (i % 4)));
    ++endpoint->transfers;
    return Reply::Ack(std::move(data));
}
