#include "benchsim/pci/PciFunction.h"

#include <bit>
#include <stdexcept>

using namespace pci_regs;

namespace {

// Where the capability list of every PCI Express function lies.
constexpr std::uint32_t kPmAt = 0x40;
constexpr std::uint32_t kMsiAt = kPmAt + kPmSize;
constexpr std::uint32_t kExpressAt = 0x60;
static_assert(kMsiAt + kMsiSize <= kExpressAt && kExpressAt + kExpSize <= kConventionalSpace);

constexpr std::uint32_t kClassHostBridge = 0x060000;
constexpr std::uint32_t kClassPciBridge = 0x060400;

constexpr ExpressType ExpressTypeOf(PciFunctionKind kind)
{
    switch (kind) {
    case PciFunctionKind::IntegratedEndpoint:
        return ExpressType::RootComplexIntegratedEndpoint;
    case PciFunctionKind::RootPort:
        return ExpressType::RootPort;
    case PciFunctionKind::UpstreamPort:
        return ExpressType::UpstreamPort;
    case PciFunctionKind::DownstreamPort:
        return ExpressType::DownstreamPort;
    default:
        return ExpressType::Endpoint;
    }
}

struct KindName
{
    PciFunctionKind kind;
    const char* name;
};
constexpr KindName kPciFunctionKindNames[] = {
    {PciFunctionKind::HostBridge, "hostBridge"},
    {PciFunctionKind::Endpoint, "endpoint"},
    {PciFunctionKind::IntegratedEndpoint, "integratedEndpoint"},
    {PciFunctionKind::RootPort, "rootPort"},
    {PciFunctionKind::UpstreamPort, "upstreamPort"},
    {PciFunctionKind::DownstreamPort, "downstreamPort"},
};

} // namespace

const char* PciFunctionKindName(PciFunctionKind kind)
{
    for (KindName const& known : kPciFunctionKindNames)
        if (known.kind == kind)
            return known.name;
    return "?";
}

std::optional<PciFunctionKind> PciFunctionKindNamed(std::string_view name)
{
    for (KindName const& known : kPciFunctionKindNames)
        if (name == known.name)
            return known.kind;
    return std::nullopt;
}

PciFunction::PciFunction(PciFunctionSpec const& spec)
    : m_Address(spec.address),
      m_Kind(spec.kind),
      m_SpaceSize(spec.kind == PciFunctionKind::HostBridge ? kConventionalSpace : kExpressSpace)
{
    if (spec.address.bus > 0xFF || spec.address.device > 31 || spec.address.function > 7)
        throw std::invalid_argument("PCI address " + spec.address.text() + " is out of range");
    bool const bridge = isBridge();
    std::uint32_t classCode = spec.classCode;
    if (classCode == 0)
        classCode = spec.kind == PciFunctionKind::HostBridge ? kClassHostBridge : bridge ? kClassPciBridge : 0;

    put16(kVendorId, spec.vendorId);
    put16(kDeviceId, spec.deviceId);
    put16(kCommand, 0, kCommandWritable);
    put16(kStatus, 0, 0, kStatusWriteOneToClear);
    put8(kRevisionId, spec.revision);
    put8(kClassCode, classCode & 0xFF);
    put16(kClassCode + 1, static_cast<std::uint16_t>(classCode >> 8));
    put8(kCacheLineSize, 0, 0xFF);
    put8(kHeaderType, bridge ? kHeaderTypeBridge : kHeaderTypeEndpoint);
    put8(kInterruptLine, 0xFF, 0xFF);
    put8(kInterruptPin, spec.kind == PciFunctionKind::HostBridge ? 0 : 1);

    if (bridge) {
        if (spec.secondaryBus <= spec.address.bus || spec.subordinateBus < spec.secondaryBus)
            throw std::invalid_argument("bridge " + spec.address.text() + ": its bus range must lie above its own bus");
        buildBars(spec.bars, kBridgeBars);
        buildBridgeWindows(spec);
    } else {
        buildBars(spec.bars, kEndpointBars);
        put16(kSubsystemVendorId, spec.subsystemVendorId);
        put16(kSubsystemId, spec.subsystemId);
    }
    if (spec.kind != PciFunctionKind::HostBridge)
        buildCapabilities(spec);
    m_PowerOn = m_Bytes;
}

bool PciFunction::isBridge() const
{
    return m_Kind == PciFunctionKind::RootPort || m_Kind == PciFunctionKind::UpstreamPort
        || m_Kind == PciFunctionKind::DownstreamPort;
}

bool PciFunction::isDownstreamPort() const
{
    return m_Kind == PciFunctionKind::RootPort || m_Kind == PciFunctionKind::DownstreamPort;
}

void PciFunction::put8(std::uint32_t offset, std::uint8_t value, std::uint8_t writable, std::uint8_t clear)
{
    m_Bytes[offset] = value;
    m_Writable[offset] = writable;
    m_WriteOneToClear[offset] = clear;
}

void PciFunction::put16(std::uint32_t offset, std::uint16_t value, std::uint16_t writable, std::uint16_t clear)
{
    for (unsigned i = 0; i < 2; ++i)
        put8(offset + i, value >> (8 * i), writable >> (8 * i), clear >> (8 * i));
}

void PciFunction::put32(std::uint32_t offset, std::uint32_t value, std::uint32_t writable, std::uint32_t clear)
{
    for (unsigned i = 0; i < 4; ++i)
        put8(offset + i, value >> (8 * i), writable >> (8 * i), clear >> (8 * i));
}

std::uint16_t PciFunction::get16(std::uint32_t offset) const
{
    return static_cast<std::uint16_t>(m_Bytes[offset] | (m_Bytes[offset + 1] << 8));
}

void PciFunction::buildBars(std::vector<PciBar> const& bars, unsigned barSlots)
{
    unsigned slot = 0;
    for (PciBar const& bar : bars) {
        unsigned const width = bar.is64Bit ? 2 : 1;
        std::uint64_t const limit = bar.is64Bit ? 0 : (1ull << 32);
        if (slot + width > barSlots || bar.size < 16 || !std::has_single_bit(bar.size) || bar.address % bar.size != 0
            || (limit != 0 && (bar.size > limit / 2 || bar.address >= limit)))
            throw std::invalid_argument("function " + m_Address.text() + ": BAR " + std::to_string(slot)
                                        + " cannot hold that size or address");
        std::uint64_t const decoded = ~(bar.size - 1);
        std::uint32_t const flags = (bar.is64Bit ? kBarMemory64 : 0) | (bar.prefetchable ? kBarPrefetchable : 0);
        std::uint32_t const at = kBar0 + 4 * slot;
        put32(at, static_cast<std::uint32_t>(bar.address) | flags,
              static_cast<std::uint32_t>(decoded) & ~kBarFlagsMask);
        if (bar.is64Bit)
            put32(at + 4, static_cast<std::uint32_t>(bar.address >> 32), static_cast<std::uint32_t>(decoded >> 32));
        slot += width;
    }
}

void PciFunction::buildBridgeWindows(PciFunctionSpec const& spec)
{
    put8(kPrimaryBus, spec.address.bus, 0xFF);
    put8(kSecondaryBus, spec.secondaryBus, 0xFF);
    put8(kSubordinateBus, spec.subordinateBus, 0xFF);
    // Windows closed (base above limit) until software opens them.
    put8(kIoBase, 0xF0, kIoWindowWritable);
    put8(kIoLimit, 0x00, kIoWindowWritable);
    put16(kSecondaryStatus, 0, 0, kStatusWriteOneToClear);
    put16(kMemoryBase, 0xFFF0, kMemoryWindowWritable);
    put16(kMemoryLimit, 0x0000, kMemoryWindowWritable);
    // Prefetchable window with 64-bit addressing (low nibble 1).
    put16(kPrefetchableBase, 0xFFF1, kMemoryWindowWritable);
    put16(kPrefetchableLimit, 0x0001, kMemoryWindowWritable);
    put32(kPrefetchableBaseUpper, 0, 0xFFFFFFFF);
    put32(kPrefetchableLimitUpper, 0, 0xFFFFFFFF);
    put16(kBridgeControl, 0, kBridgeControlWritable);
}

void PciFunction::buildCapabilities(PciFunctionSpec const& spec)
{
    put16(kStatus, kStatusCapabilitiesList, 0, kStatusWriteOneToClear);
    put8(kCapabilitiesPointer, kPmAt);

    put8(kPmAt + kCapabilityId, kCapabilityIdPowerManagement);
    put8(kPmAt + kCapabilityNext, kMsiAt);
    put16(kPmAt + kPmCapabilities, kPmCapabilitiesVersion);
    put16(kPmAt + kPmControlStatus, 0, kPmPowerStateMask | kPmPmeEnable, kPmPmeStatus);

    put8(kMsiAt + kCapabilityId, kCapabilityIdMsi);
    put8(kMsiAt + kCapabilityNext, kExpressAt);
    put16(kMsiAt + kMsiControl, kMsi64Bit, kMsiEnable | kMsiMultipleMessageEnable);
    put32(kMsiAt + kMsiAddress, 0, kMsiAddressWritable);
    put32(kMsiAt + kMsiAddressUpper, 0, 0xFFFFFFFF);
    put16(kMsiAt + kMsiData, 0, 0xFFFF);

    bool const port = isDownstreamPort();
    auto const type = static_cast<std::uint16_t>(ExpressTypeOf(m_Kind));
    std::uint32_t const width = spec.linkWidth;
    std::uint32_t const speed = spec.linkSpeed & kExpLinkStatusSpeedMask;
    m_Express = kExpressAt;
    put8(kExpressAt + kCapabilityId, kCapabilityIdExpress);
    put8(kExpressAt + kCapabilityNext, 0);
    put16(kExpressAt + kExpFlags, kExpFlagsVersion2 | (type << kExpFlagsTypeShift));
    put32(kExpressAt + kExpDeviceCapabilities, kExpDeviceCapabilitiesReset);
    put16(kExpressAt + kExpDeviceControl, kExpDeviceControlReset, kExpDeviceControlWritable);
    put16(kExpressAt + kExpDeviceStatus, 0, 0, kExpDeviceStatusWriteOneToClear);
    put32(kExpressAt + kExpLinkCapabilities,
          speed | (width << kExpLinkCapabilitiesWidthShift) | kExpLinkCapabilitiesAspmL0sL1
              | (port ? kExpLinkCapabilitiesDataLinkActiveReporting : 0));
    put16(kExpressAt + kExpLinkControl, 0,
          kExpLinkControlWritable | (port ? kExpLinkControlLinkDisable | kExpLinkControlRetrainLink : 0));
    put16(kExpressAt + kExpLinkStatus, static_cast<std::uint16_t>(speed | (width << kExpLinkStatusWidthShift)), 0,
          port ? kExpLinkStatusWriteOneToClear : 0);
    put16(kExpressAt + kExpDeviceControl2, 0, kExpDeviceControl2Writable);
    put16(kExpressAt + kExpLinkControl2, static_cast<std::uint16_t>(speed), kExpLinkControl2Writable);
    // The extended capability list is empty: a zero header at its start.
    put32(kExtendedCapabilities, 0);
}

bool PciFunction::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const
{
    if (std::uint64_t{offset} + length > m_SpaceSize)
        return false;
    for (std::uint32_t i = 0; i < length; ++i)
        buffer[i] = m_Bytes[offset + i];
    return true;
}

std::uint32_t PciFunction::readDword(std::uint32_t offset) const
{
    std::uint8_t bytes[4];
    if (offset % 4 != 0 || !read(offset, bytes, 4))
        return kAllOnes;
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

bool PciFunction::writeDword(std::uint32_t offset, std::uint32_t value)
{
    if (offset % 4 != 0 || std::uint64_t{offset} + 4 > m_SpaceSize)
        return false;
    for (unsigned i = 0; i < 4; ++i) {
        std::uint8_t const in = static_cast<std::uint8_t>(value >> (8 * i));
        std::uint8_t& byte = m_Bytes[offset + i];
        std::uint8_t const writable = m_Writable[offset + i];
        byte = static_cast<std::uint8_t>(((byte & ~writable) | (in & writable)) & ~(in & m_WriteOneToClear[offset + i]));
    }
    if (m_Express && offset == *m_Express + kExpLinkControl) {
        std::uint16_t const control = get16(offset);
        // Retrain Link always reads 0; a retrain of an active link ends with
        // Link Bandwidth Management Status set.
        if ((control & kExpLinkControlRetrainLink) != 0) {
            m_Bytes[offset] &= ~kExpLinkControlRetrainLink;
            std::uint32_t const status = offset + 2;
            if ((get16(status) & kExpLinkStatusDataLinkActive) != 0)
                m_Bytes[status + 1] |= kExpLinkStatusBandwidthManagement >> 8;
        }
    }
    return true;
}

void PciFunction::reset()
{
    m_Bytes = m_PowerOn;
}

std::uint8_t PciFunction::secondaryBus() const
{
    return isBridge() ? m_Bytes[kSecondaryBus] : 0;
}

std::uint8_t PciFunction::subordinateBus() const
{
    return isBridge() ? m_Bytes[kSubordinateBus] : 0;
}

bool PciFunction::inSecondaryBusReset() const
{
    return isBridge() && (get16(kBridgeControl) & kBridgeControlSecondaryBusReset) != 0;
}

bool PciFunction::linkDisabled() const
{
    return m_Express && isDownstreamPort() && (get16(*m_Express + kExpLinkControl) & kExpLinkControlLinkDisable) != 0;
}

void PciFunction::setLinkActive(bool active)
{
    if (!m_Express || !isDownstreamPort())
        return;
    std::uint32_t const status = *m_Express + kExpLinkStatus + 1;
    std::uint8_t const bit = kExpLinkStatusDataLinkActive >> 8;
    m_Bytes[status] = active ? m_Bytes[status] | bit : m_Bytes[status] & ~bit;
}

void PciFunction::setMultiFunction(bool multiFunction)
{
    for (auto* bytes : {&m_Bytes, &m_PowerOn}) {
        std::uint8_t& type = (*bytes)[kHeaderType];
        type = multiFunction ? type | kHeaderTypeMultiFunction : type & ~kHeaderTypeMultiFunction;
    }
}
