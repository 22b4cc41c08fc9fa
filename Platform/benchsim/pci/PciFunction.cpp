#include "benchsim/pci/PciFunction.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <iterator>
#include <stdexcept>

using namespace pci_regs;

namespace {

// Where the standard capabilities of a PCI Express function may lie.
constexpr std::uint32_t kFirstCapability = kHeaderEnd;
// Extended capabilities start on a 16-byte boundary after the one before.
constexpr std::uint32_t kExtendedAlignment = 0x10;

std::uint32_t AlignedUp(std::uint32_t offset, std::uint32_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

struct CapabilitySize
{
    PciCapabilityKind kind;
    const char* name;
    std::uint32_t size;
};
constexpr CapabilitySize kCapabilitySizes[] = {
    {PciCapabilityKind::Express, "PCI Express", kExpSize},
    {PciCapabilityKind::PowerManagement, "power management", kPmSize},
    {PciCapabilityKind::Msi, "MSI", kMsiSize},
};

const CapabilitySize& SizeOf(PciCapabilityKind kind)
{
    for (CapabilitySize const& known : kCapabilitySizes)
        if (known.kind == kind)
            return known;
    return kCapabilitySizes[0];
}

struct Placed
{
    PciCapabilityKind kind;
    std::uint32_t at;
};

std::string HexText(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

bool Overlap(std::uint32_t a, std::uint32_t aSize, std::uint32_t b, std::uint32_t bSize)
{
    return a < b + bSize && b < a + aSize;
}

// The first dword-aligned place from `cursor` on for `size` bytes clear of everything placed.
std::uint32_t FirstFree(std::uint32_t cursor, std::uint32_t size, std::vector<Placed> const& placed)
{
    for (bool moved = true; moved;) {
        moved = false;
        cursor = (cursor + 3) & ~3u;
        for (Placed const& other : placed)
            if (Overlap(cursor, size, other.at, SizeOf(other.kind).size)) {
                cursor = other.at + SizeOf(other.kind).size;
                moved = true;
            }
    }
    return cursor;
}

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

const char* PciCapabilityKindName(PciCapabilityKind kind)
{
    return SizeOf(kind).name;
}

PciCapabilityLayout LayOutCapabilities(PciCapabilityPlaces const& places)
{
    std::vector<Placed> placed;
    auto const place = [&](PciCapabilityKind kind, std::uint32_t at) {
        CapabilitySize const& size = SizeOf(kind);
        if (at % 4 != 0 || at < kFirstCapability)
            throw PciLayoutError(kind, std::string("the ") + size.name + " capability cannot lie at " + HexText(at) +
                                           ": capabilities lie on dwords from 0x40");
        if (at + size.size > kConventionalSpace)
            throw PciLayoutError(kind, std::string("the ") + size.name + " capability at " + HexText(at) +
                                           " leaves the configuration space (it takes " + HexText(size.size) +
                                           " bytes)");
        for (Placed const& other : placed)
            if (Overlap(at, size.size, other.at, SizeOf(other.kind).size))
                throw PciLayoutError(kind, std::string("the ") + size.name + " capability at " + HexText(at) +
                                               " overlaps the " + SizeOf(other.kind).name + " capability at " +
                                               HexText(other.at));
        placed.push_back({kind, at});
        return at;
    };
    PciCapabilityLayout layout{};
    layout.express = place(PciCapabilityKind::Express, places.express);
    if (places.powerManagement)
        layout.powerManagement = place(PciCapabilityKind::PowerManagement, *places.powerManagement);
    if (places.msi)
        layout.msi = place(PciCapabilityKind::Msi, *places.msi);
    if (!places.powerManagement)
        layout.powerManagement = place(PciCapabilityKind::PowerManagement, FirstFree(kFirstCapability, kPmSize, placed));
    if (!places.msi)
        layout.msi = place(PciCapabilityKind::Msi, FirstFree(layout.powerManagement + kPmSize, kMsiSize, placed));
    return layout;
}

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
      m_SpaceSize(spec.kind == PciFunctionKind::HostBridge ? kConventionalSpace : kExpressSpace),
      m_SystemConfigures(spec.systemConfigures)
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
        buildBars(spec.bars, kBridgeBars, !spec.systemConfigures);
        buildBridgeWindows(spec);
    } else {
        buildBars(spec.bars, kEndpointBars, !spec.systemConfigures);
        put16(kSubsystemVendorId, spec.subsystemVendorId);
        put16(kSubsystemId, spec.subsystemId);
    }
    if (spec.kind != PciFunctionKind::HostBridge)
        buildCapabilities(spec);
    else if (spec.capabilityList)
        buildHostBridgeCapability();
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

void PciFunction::buildBars(std::vector<PciBar> const& bars, unsigned barSlots, bool assigned)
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
        std::uint64_t const address = assigned ? bar.address : 0;
        std::uint32_t const flags = (bar.is64Bit ? kBarMemory64 : 0) | (bar.prefetchable ? kBarPrefetchable : 0);
        std::uint32_t const at = kBar0 + 4 * slot;
        put32(at, static_cast<std::uint32_t>(address) | flags, static_cast<std::uint32_t>(decoded) & ~kBarFlagsMask);
        if (bar.is64Bit)
            put32(at + 4, static_cast<std::uint32_t>(address >> 32), static_cast<std::uint32_t>(decoded >> 32));
        slot += width;
    }
    m_Bars = bars;
}

void PciFunction::buildHostBridgeCapability()
{
    put16(kStatus, kStatusCapabilitiesList, 0, kStatusWriteOneToClear);
    put8(kCapabilitiesPointer, static_cast<std::uint8_t>(kHostBridgeCapability));
    put8(kHostBridgeCapability + kCapabilityId, kCapabilityIdVendorSpecific);
    put8(kHostBridgeCapability + kCapabilityNext, 0);
    put8(kHostBridgeCapability + kVendorSpecificLength, static_cast<std::uint8_t>(kVendorSpecificSize));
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
    PciCapabilityLayout layout{};
    try {
        layout = LayOutCapabilities(spec.capabilities);
    } catch (PciLayoutError const& e) {
        throw std::invalid_argument("function " + m_Address.text() + ": " + e.what());
    }
    const std::uint32_t expressAt = layout.express;
    const std::uint32_t pmAt = layout.powerManagement;
    const std::uint32_t msiAt = layout.msi;
    // The list runs in address order.
    std::uint32_t order[] = {pmAt, msiAt, expressAt};
    std::sort(std::begin(order), std::end(order));
    put16(kStatus, kStatusCapabilitiesList, 0, kStatusWriteOneToClear);
    put8(kCapabilitiesPointer, static_cast<std::uint8_t>(order[0]));
    auto const next = [&](std::uint32_t at) -> std::uint8_t {
        for (unsigned i = 0; i + 1 < std::size(order); ++i)
            if (order[i] == at)
                return static_cast<std::uint8_t>(order[i + 1]);
        return 0;
    };

    put8(pmAt + kCapabilityId, kCapabilityIdPowerManagement);
    put8(pmAt + kCapabilityNext, next(pmAt));
    put16(pmAt + kPmCapabilities, kPmCapabilitiesVersion);
    put16(pmAt + kPmControlStatus, 0, kPmPowerStateMask | kPmPmeEnable, kPmPmeStatus);

    put8(msiAt + kCapabilityId, kCapabilityIdMsi);
    put8(msiAt + kCapabilityNext, next(msiAt));
    put16(msiAt + kMsiControl, kMsi64Bit, kMsiEnable | kMsiMultipleMessageEnable);
    put32(msiAt + kMsiAddress, 0, kMsiAddressWritable);
    put32(msiAt + kMsiAddressUpper, 0, 0xFFFFFFFF);
    put16(msiAt + kMsiData, 0, 0xFFFF);

    bool const port = isDownstreamPort();
    auto const type = static_cast<std::uint16_t>(ExpressTypeOf(m_Kind));
    std::uint32_t const width = spec.linkWidth;
    std::uint32_t const speed = spec.linkSpeed & kExpLinkStatusSpeedMask;
    m_Express = expressAt;
    put8(expressAt + kCapabilityId, kCapabilityIdExpress);
    put8(expressAt + kCapabilityNext, next(expressAt));
    put16(expressAt + kExpFlags,
          kExpFlagsVersion2 | (type << kExpFlagsTypeShift) | (port ? kExpFlagsSlotImplemented : 0));
    put32(expressAt + kExpDeviceCapabilities,
          kExpDeviceCapabilitiesRoleBasedErrors | (spec.maxPayloadField & kExpDeviceCapabilitiesPayloadMask));
    put16(expressAt + kExpDeviceControl, kExpDeviceControlReset, kExpDeviceControlWritable);
    put16(expressAt + kExpDeviceStatus, 0, 0, kExpDeviceStatusWriteOneToClear);
    put32(expressAt + kExpLinkCapabilities,
          speed | (width << kExpLinkCapabilitiesWidthShift) |
              (std::uint32_t{spec.aspmSupport} << kExpLinkCapabilitiesAspmShift) |
              (port ? kExpLinkCapabilitiesDataLinkActiveReporting : 0));
    put16(expressAt + kExpLinkControl, 0,
          kExpLinkControlWritable | (port ? kExpLinkControlLinkDisable | kExpLinkControlRetrainLink : 0));
    put16(expressAt + kExpLinkStatus, static_cast<std::uint16_t>(speed | (width << kExpLinkStatusWidthShift)), 0,
          port ? kExpLinkStatusWriteOneToClear : 0);
    if (port) {
        put32(expressAt + kExpSlotCapabilities, kExpSlotCapabilitiesHotPlug);
        put16(expressAt + kExpSlotControl, 0, kExpSlotControlWritable);
        put16(expressAt + kExpSlotStatus, 0, 0, kExpSlotStatusWriteOneToClear);
    }
    put16(expressAt + kExpDeviceControl2, 0, kExpDeviceControl2Writable);
    put16(expressAt + kExpLinkControl2, static_cast<std::uint16_t>(speed), kExpLinkControl2Writable);
    buildExtendedCapabilities(spec);
}

void PciFunction::buildExtendedCapabilities(PciFunctionSpec const& spec)
{
    // A zero header ends an empty list.
    put32(kExtendedCapabilities, 0);
    std::uint32_t at = kExtendedCapabilities;
    std::optional<std::uint32_t> previous;
    auto const header = [&](std::uint16_t id, std::uint32_t version, std::uint32_t size) {
        if (previous)
            put32(*previous, readDword(*previous) | (at << kExtendedNextShift));
        put32(at, id | (version << kExtendedVersionShift));
        previous = at;
        const std::uint32_t start = at;
        at = AlignedUp(at + size, kExtendedAlignment);
        return start;
    };
    if (spec.aer) {
        m_Aer = header(kExtendedIdAer, 1, kAerSize);
        put32(*m_Aer + kAerUncorrectableStatus, 0, 0, kAerUncorrectableErrors);
        put32(*m_Aer + kAerUncorrectableMask, 0, kAerUncorrectableErrors);
        put32(*m_Aer + kAerUncorrectableSeverity, kAerUncorrectableSeverityReset, kAerUncorrectableErrors);
        put32(*m_Aer + kAerCorrectableStatus, 0, 0, kAerCorrectableErrors);
        put32(*m_Aer + kAerCorrectableMask, kAerCorrectableMaskReset, kAerCorrectableErrors);
    }
    if (spec.ptm) {
        const PciPtmSpec& ptm = *spec.ptm;
        m_Ptm = header(kExtendedIdPtm, ptm.version, kPtmSize);
        put32(*m_Ptm + kPtmCapability, (ptm.requester ? kPtmRequesterCapable : 0) |
                                           (ptm.responder ? kPtmResponderCapable : 0) |
                                           (ptm.root ? kPtmRootCapable : 0));
        put32(*m_Ptm + kPtmControl, (ptm.enabled ? kPtmEnable : 0) | (ptm.rootSelect ? kPtmRootSelect : 0),
              kPtmEnable | (ptm.rootSelectWritable ? kPtmRootSelect : 0));
    }
    if (spec.ltr)
        put32(header(kExtendedIdLtr, 1, kLtrSize) + kExtendedFirstRegister, *spec.ltr, kLtrLatencyWritable);
    if (spec.acs) {
        // Control bits exist only for the features the capability register names.
        std::uint32_t const features = *spec.acs & 0xFFFF;
        put32(header(kExtendedIdAcs, 1, kAcsSize) + kExtendedFirstRegister, *spec.acs, features << kAcsControlShift);
    }
    if (spec.fpb)
        put32(header(kExtendedIdFpb, 1, kFpbSize) + kExtendedFirstRegister, *spec.fpb);
    if (spec.l1PmSubstates)
        put32(header(kExtendedIdL1PmSubstates, 1, kL1PmSubstatesSize) + kExtendedFirstRegister, kL1PmSubstatesAll);
}

std::optional<std::uint32_t> PciFunction::extendedCapability(std::uint16_t id) const
{
    if (!m_Express)
        return std::nullopt;
    std::uint32_t at = kExtendedCapabilities;
    // Headers lie on dwords past the conventional space; a walk that does not move on ends.
    for (unsigned walked = 0; at >= kExtendedCapabilities && at + 4 <= m_SpaceSize && walked < m_SpaceSize / 4;
         ++walked) {
        std::uint32_t const header = readDword(at);
        if (header == 0)
            break;
        if ((header & 0xFFFF) == id)
            return at;
        at = header >> kExtendedNextShift;
    }
    return std::nullopt;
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

void PciFunction::reset(bool keepCommand)
{
    std::uint16_t const command = get16(kCommand);
    m_Bytes = m_PowerOn;
    if (keepCommand)
        put16(kCommand, command, kCommandWritable);
}

void PciFunction::configure()
{
    if (!m_SystemConfigures)
        return;
    unsigned slot = 0;
    for (PciBar const& bar : m_Bars) {
        std::uint32_t const at = kBar0 + 4 * slot;
        writeDword(at, static_cast<std::uint32_t>(bar.address));
        if (bar.is64Bit)
            writeDword(at + 4, static_cast<std::uint32_t>(bar.address >> 32));
        slot += bar.is64Bit ? 2 : 1;
    }
    put16(kCommand, get16(kCommand) | kCommandMemorySpace | kCommandBusMaster, kCommandWritable);
    if (m_Express && isDownstreamPort()) {
        std::uint32_t const control = *m_Express + kExpSlotControl;
        put16(control, get16(control) | kExpSlotControlDllStateChanged | kExpSlotControlHotPlugInterrupt,
              kExpSlotControlWritable);
    }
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

std::uint16_t PciFunction::linkControl() const
{
    return m_Express ? get16(*m_Express + kExpLinkControl) : 0;
}

bool PciFunction::ptmEnabled() const
{
    return m_Ptm && (readDword(*m_Ptm + kPtmControl) & kPtmEnable) != 0;
}

void PciFunction::reportCorrectableError(std::uint32_t errors)
{
    if (m_Aer)
        put32(*m_Aer + kAerCorrectableStatus, readDword(*m_Aer + kAerCorrectableStatus) | errors, 0,
              kAerCorrectableErrors);
}

void PciFunction::setMultiFunction(bool multiFunction)
{
    for (auto* bytes : {&m_Bytes, &m_PowerOn}) {
        std::uint8_t& type = (*bytes)[kHeaderType];
        type = multiFunction ? type | kHeaderTypeMultiFunction : type & ~kHeaderTypeMultiFunction;
    }
}
