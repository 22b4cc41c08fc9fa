#include "benchsim/hostif/HostInterface.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/pci/PciTree.h"

using namespace hostif;

namespace {

const FaultSwitch kResetStuck{
    "host_interface.reset.stuck",
    "The host-interface reset bit never clears, so a check that waits for the host-interface reset to complete fails."};
const FaultSwitch kRouterResetStuck{
    "host_interface.router_reset.stuck",
    "The host-router reset bit never clears, so a check that waits for the host router reset to complete fails."};
const FaultSwitch kVersionNot40h{
    "host_interface.version.not_40h",
    "A version 2 host interface reports version 41h in its capabilities, so the check of the Host Interface "
    "Version fails."};
const FaultSwitch kReservedSet{
    "host_interface.register.reserved_set",
    "Bit 20 of every receive ring control register, reserved on a version 2 host interface, reads 1, so the "
    "reserved-bit check of the receive ring control fails."};
const FaultSwitch kRouterResetWrongDefaults{
    "host_interface.router_reset.wrong_defaults",
    "A host-router reset leaves Disable ISR Auto-Clear set where every host-interface register returns to its reset "
    "value, so TD 6.103's register check fails (6.10.7)."};
const FaultSwitch kDefaultWrong{
    "host_interface.register.default_wrong",
    "Disable ISR Auto-Clear comes out of every reset set, so the default-value check of the host interface "
    "registers fails."};
const FaultSwitch kInterruptLost{
    "host_interface.interrupt.lost",
    "Ring interrupts never reach the driver, so a check of the ring interrupt counters sees none."};

// Kernel and physical address ranges, one set per host interface of a bench.
constexpr std::uint64_t kWindowBase = 0xFFFFC90000000000ULL;
constexpr std::uint64_t kWindowSpacing = 0x01000000ULL;
constexpr std::uint64_t kDmaKernelBase = 0xFFFF888100000000ULL;
constexpr std::uint64_t kDmaPhysicalBase = 0x0000000100000000ULL;
constexpr std::uint64_t kDmaSpacing = 0x100000000ULL;

std::string HostInterfaceHex(std::uint64_t value, int width)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIx64, width, value);
    return text;
}

const HostInterfaceVersion* VersionOf(std::uint32_t version)
{
    for (const HostInterfaceVersion& known : kVersions)
        if (known.version == version)
            return &known;
    return nullptr;
}

const HostInterfaceConfig& Checked(const HostInterfaceConfig& config)
{
    if (config.rings < 1 || config.rings > kMaxRings)
        throw std::invalid_argument("host interface: ring count out of range");
    if (config.windowSize < kMinWindowSize || config.windowSize > kMaxWindowSize || config.windowSize % 4 != 0)
        throw std::invalid_argument("host interface: register window size out of range");
    if (!VersionOf(config.version))
        throw std::invalid_argument("host interface: unknown host-interface version");
    return config;
}

} // namespace

void HostInterfacePart::make(Bench& bench) const
{
    bench.add<HostInterface>(config);
    if (config.busType == HostInterfaceBus::Pci)
        PciTree::Of(bench).addHostInterface(config);
}

HostInterface::HostInterface(Bench& bench, const HostInterfaceConfig& config)
    : HostInterface(bench, config, bench.models<HostInterface>().size())
{
}

// `index` counts the host interfaces made before this one: each gets its own addresses.
HostInterface::HostInterface(Bench& bench, const HostInterfaceConfig& config, std::size_t index)
    : BenchModel(bench, config.name.empty()
                            ? "host interface " + (config.busType == HostInterfaceBus::Pci
                                                       ? config.pci.text()
                                                       : "platform " + std::to_string(config.platformId))
                            : config.name),
      m_Config(Checked(config)),
      m_WindowBase(kWindowBase + (index + 1) * kWindowSpacing),
      m_Dma(kDmaKernelBase + index * kDmaSpacing, kDmaPhysicalBase + index * kDmaSpacing)
{
    layOut();
    m_Rings = std::make_unique<RingEngines>(*this);
    m_RingListener = [rings = m_Rings.get()](RingDirection direction, std::uint32_t ring) {
        rings->touched(direction, ring);
    };
}

HostInterface::~HostInterface() = default;

void HostInterface::layOut()
{
    m_Values.assign(m_Config.windowSize / 4, 0);
    m_SlotIndex.assign(m_Config.windowSize / 4, 0);
    const bool version2 = m_Config.version >= 2;
    const std::uint32_t versionField = VersionOf(m_Config.version)->field + (version2 && faultOn(kVersionNot40h) ? 1 : 0);
    // Only the bits of rings that exist are writable in the interrupt banks.
    const std::uint32_t bankBits = 3 * m_Config.rings;
    auto place = [&](const RegisterDescription& description, std::uint32_t offset, std::uint32_t reset,
                     std::uint32_t writable, std::uint32_t ring) {
        m_Slots.push_back(Slot{&description, reset, writable, ring});
        m_SlotIndex[offset / 4] = static_cast<std::uint16_t>(m_Slots.size());
        m_Values[offset / 4] = reset;
    };
    for (const RegisterDescription& description : kRegisters) {
        switch (description.repeat) {
        case Repeat::Once: {
            std::uint32_t reset = description.offset == CAPABILITIES
                                      ? (m_Config.rings & CAPABILITIES_TOTAL_PATHS_MASK) |
                                            (versionField << CAPABILITIES_VERSION_SHIFT)
                                      : description.reset;
            if (description.offset == INTERRUPT_CONTROL && faultOn(kDefaultWrong))
                reset |= INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR;
            place(description, description.offset, reset, description.writable, 0);
            break;
        }
        case Repeat::PerTxRing:
        case Repeat::PerRxRing: {
            std::uint32_t reset = description.reset;
            std::uint32_t writable = description.writable;
            if (version2 && description.offset == RX_RING_CONTROL) {
                writable &= ~RX_RING_CONTROL_V2_RESERVED_MASK;
                if (faultOn(kReservedSet))
                    reset |= 1u << 20;
            }
            for (std::uint32_t ring = 0; ring < m_Config.rings; ++ring)
                place(description, description.offset + description.stride * ring, reset, writable, ring);
            break;
        }
        case Repeat::PerInterruptBank:
            for (std::uint32_t i = 0; i < INTERRUPT_BANK_REGISTERS; ++i) {
                const std::uint32_t first = 32 * i;
                const std::uint32_t bits = bankBits > first ? std::min<std::uint32_t>(bankBits - first, 32) : 0;
                const std::uint32_t present = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
                place(description, description.offset + description.stride * i, description.reset,
                      description.writable & present, i);
            }
            break;
        }
    }
}

void HostInterface::describe(std::ostream& out) const
{
    out << name() << '\n';
    if (m_Config.busType == HostInterfaceBus::Pci)
        out << "  PCI " << m_Config.pci.text() << ", vendor 0x" << HostInterfaceHex(m_Config.vendorId, 4) << ", device 0x"
            << HostInterfaceHex(m_Config.deviceId, 4) << '\n';
    else
        out << "  platform bus, id " << m_Config.platformId << '\n';
    out << "  register window 0x" << HostInterfaceHex(m_Config.windowSize, 5) << " bytes at 0x" << HostInterfaceHex(m_WindowBase, 16) << ", "
        << m_Config.rings << " rings, host-interface version " << m_Config.version << '\n';
    out << "  device file /dev/" << deviceFileName() << '\n';
}

std::string HostInterface::instanceName() const
{
    return m_Config.busType == HostInterfaceBus::Pci ? m_Config.pci.text()
                                                     : "kestrel." + std::to_string(m_Config.platformId);
}

std::string HostInterface::deviceFileName() const
{
    return m_Config.busType == HostInterfaceBus::Pci ? "kestrel_pci_" + m_Config.pci.text()
                                                     : "kestrel_plat_" + std::to_string(m_Config.platformId);
}

std::optional<std::uint32_t> HostInterface::offsetOf(std::uint64_t address) const
{
    if (address < m_WindowBase || (address & 3) != 0)
        return std::nullopt;
    const std::uint64_t offset = address - m_WindowBase;
    if (offset > m_Config.windowSize - 4)
        return std::nullopt;
    return static_cast<std::uint32_t>(offset);
}

std::uint32_t HostInterface::checkedOffset(std::uint32_t offset) const
{
    if ((offset & 3) != 0 || offset > m_Config.windowSize - 4)
        throw std::out_of_range("host interface: register offset outside the window");
    return offset;
}

const HostInterface::Slot* HostInterface::slotAt(std::uint32_t offset) const
{
    const std::uint16_t index = m_SlotIndex[offset / 4];
    return index == 0 ? nullptr : &m_Slots[index - 1];
}

const RegisterDescription* HostInterface::registerAt(std::uint32_t offset) const
{
    const Slot* slot = slotAt(checkedOffset(offset));
    return slot ? slot->description : nullptr;
}

std::uint32_t HostInterface::resetValueAt(std::uint32_t offset) const
{
    const Slot* slot = slotAt(checkedOffset(offset));
    return slot ? slot->reset : 0;
}

std::uint32_t HostInterface::writableBitsAt(std::uint32_t offset) const
{
    const Slot* slot = slotAt(checkedOffset(offset));
    return slot ? slot->writable : 0;
}

void HostInterface::settle()
{
    const Clock::time_point now = Bench::now();
    if (m_HostInterfaceResetDone && now >= *m_HostInterfaceResetDone && !faultOn(kResetStuck)) {
        m_HostInterfaceResetDone.reset();
        resetRegisters();
        events().reset(source(), HOST_INTERFACE_RESET, false, "host-interface reset complete");
    }
    if (m_HostRouterResetDone && now >= *m_HostRouterResetDone && !faultOn(kRouterResetStuck)) {
        // The host router and its host interface start afresh, every register at its reset value.
        m_HostRouterResets.last.ended = *m_HostRouterResetDone;
        m_HostRouterResetDone.reset();
        resetRegisters();
        m_Values[HOST_ROUTER_RESET / 4] &= ~HOST_ROUTER_RESET_REQUEST;
        if (faultOn(kRouterResetWrongDefaults))
            m_Values[INTERRUPT_CONTROL / 4] |= INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR;
        ++m_HostRouterResets.completed;
        events().reset(source(), HOST_ROUTER_RESET, false, "host-router reset complete");
    }
}

void HostInterface::resetRegisters()
{
    // Everything but the host-router reset, which runs on its own.
    for (std::size_t dword = 0; dword < m_SlotIndex.size(); ++dword) {
        const std::uint16_t index = m_SlotIndex[dword];
        if (index != 0 && m_Slots[index - 1].description->offset != HOST_ROUTER_RESET)
            m_Values[dword] = m_Slots[index - 1].reset;
    }
}

std::uint32_t HostInterface::read(std::uint32_t offset)
{
    settle();
    const Slot* slot = slotAt(offset);
    if (!slot)
        return 0;
    const std::uint32_t value = m_Values[offset / 4];
    if (slot->description->kind == RegisterKind::ReadClear)
        m_Values[offset / 4] = 0;
    return value;
}

std::optional<std::uint32_t> HostInterface::write(std::uint32_t offset, std::uint32_t value, std::uint32_t mask)
{
    settle();
    events().registerWrite(source(), offset, value, mask);
    const Slot* slot = slotAt(offset);
    if (!slot)
        return std::nullopt;
    std::uint32_t& stored = m_Values[offset / 4];
    const std::uint32_t change = mask & slot->writable;
    switch (slot->description->kind) {
    case RegisterKind::ReadWrite:
        stored = (stored & ~change) | (value & change);
        break;
    case RegisterKind::ReadClear:
        break;
    case RegisterKind::SelfClearing:
        if ((value & change) != 0 && (stored & change) == 0) {
            stored |= value & change;
            const bool hostRouter = offset == HOST_ROUTER_RESET;
            // One reading: the reset's span is its own time, whatever the clock's scale.
            const Clock::time_point now = Bench::now();
            if (hostRouter) {
                m_HostRouterResets.last = {now, std::nullopt};
                ++m_HostRouterResets.begun;
            }
            (hostRouter ? m_HostRouterResetDone : m_HostInterfaceResetDone) =
                now + (hostRouter ? kHostRouterResetTime : kHostInterfaceResetTime);
            events().reset(source(), offset, true, hostRouter ? "host-router reset" : "host-interface reset");
        }
        break;
    }
    const Repeat repeat = slot->description->repeat;
    if (repeat == Repeat::PerTxRing || repeat == Repeat::PerRxRing)
        return slot->ring;
    return std::nullopt;
}

void HostInterface::notifyRing(std::uint32_t offset, std::optional<std::uint32_t> ring)
{
    if (!ring)
        return;
    RingListener listener;
    {
        std::lock_guard lock(m_Mutex);
        listener = m_RingListener;
    }
    if (listener)
        listener(slotAt(offset)->description->repeat == Repeat::PerTxRing ? RingDirection::Tx : RingDirection::Rx,
                 *ring);
}

int HostInterface::readDword(std::uint64_t address, std::uint32_t& value)
{
    const std::optional<std::uint32_t> offset = offsetOf(address);
    m_Rings->catchUp();
    std::lock_guard lock(m_Mutex);
    if (!offset)
        return EINVAL;
    value = read(*offset);
    return 0;
}

int HostInterface::writeDword(std::uint64_t address, std::uint32_t value, std::uint32_t mask)
{
    const std::optional<std::uint32_t> offset = offsetOf(address);
    std::optional<std::uint32_t> ring;
    {
        std::lock_guard lock(m_Mutex);
        if (!offset)
            return EINVAL;
        ring = write(*offset, value, mask);
    }
    notifyRing(*offset, ring);
    return 0;
}

std::uint32_t HostInterface::readRegister(std::uint32_t offset)
{
    checkedOffset(offset);
    m_Rings->catchUp();
    std::lock_guard lock(m_Mutex);
    return read(offset);
}

void HostInterface::writeRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t mask)
{
    checkedOffset(offset);
    std::optional<std::uint32_t> ring;
    {
        std::lock_guard lock(m_Mutex);
        ring = write(offset, value, mask);
    }
    notifyRing(offset, ring);
}

std::uint32_t HostInterface::peekRegister(std::uint32_t offset)
{
    std::uint32_t value = 0;
    peekRegisters(std::span(&offset, 1), std::span(&value, 1));
    return value;
}

void HostInterface::peekRegisters(std::span<const std::uint32_t> offsets, std::span<std::uint32_t> values)
{
    for (const std::uint32_t offset : offsets)
        checkedOffset(offset);
    std::lock_guard lock(m_Mutex);
    for (std::size_t i = 0; i < offsets.size() && i < values.size(); ++i) {
        settle();
        values[i] = m_Values[offsets[i] / 4];
    }
}

void HostInterface::refused(std::string_view why)
{
    events().refused(source(), why);
}

void HostInterface::note(std::string_view text)
{
    events().note(source(), text);
}

void HostInterface::packet(PacketDirection direction, std::uint64_t address, std::span<const std::uint8_t> bytes,
                           std::string text)
{
    events().packet(source(), direction, address, bytes, std::move(text));
}

void HostInterface::setControllerIndex(RingDirection direction, std::uint32_t ring, std::uint16_t index)
{
    if (ring >= m_Config.rings)
        throw std::out_of_range("host interface: no such ring");
    std::lock_guard lock(m_Mutex);
    const std::uint32_t base = direction == RingDirection::Tx ? TX_RING_BASE : RX_RING_BASE;
    std::uint32_t& stored = m_Values[(base + RING_STRIDE * ring + RING_INDEX) / 4];
    if (direction == RingDirection::Tx)
        stored = (stored & ~RING_INDEX_CONSUMER_MASK) | index;
    else
        stored = (stored & ~RING_INDEX_PRODUCER_MASK) | (std::uint32_t(index) << RING_INDEX_PRODUCER_SHIFT);
}

void HostInterface::resetRingIndexes(RingDirection direction, std::uint32_t ring)
{
    if (ring >= m_Config.rings)
        throw std::out_of_range("host interface: no such ring");
    std::lock_guard lock(m_Mutex);
    const std::uint32_t base = direction == RingDirection::Tx ? TX_RING_BASE : RX_RING_BASE;
    m_Values[(base + RING_STRIDE * ring + RING_INDEX) / 4] = 0;
}

HostInterface::HostRouterResets HostInterface::hostRouterResets()
{
    std::lock_guard lock(m_Mutex);
    settle();
    return m_HostRouterResets;
}

int HostInterface::copyOut(std::uint64_t kernelAddress, void* to, std::uint32_t length)
{
    m_Rings->catchUp();
    return m_Dma.copyOut(kernelAddress, to, length);
}

void HostInterface::setRingListener(RingListener listener)
{
    std::lock_guard lock(m_Mutex);
    m_RingListener = std::move(listener);
}

void HostInterface::raiseInterrupt(InterruptType type, std::uint32_t ring)
{
    if (ring >= m_Config.rings)
        throw std::out_of_range("host interface: no such ring");
    std::lock_guard lock(m_Mutex);
    settle();
    const InterruptBit at = InterruptBitOf(type, ring, m_Config.rings);
    const std::uint32_t bit = 1u << at.bit;
    std::uint32_t& status = m_Values[(INTERRUPT_STATUS + 4 * at.registerIndex) / 4];
    status |= bit;
    const bool enabled = (m_Values[(INTERRUPT_MASK + 4 * at.registerIndex) / 4] & bit) != 0;
    if (!enabled || !m_InterruptAck || faultOn(kInterruptLost))
        return;
    // The driver's handler acknowledges the interrupt and counts it.
    status &= ~bit;
    if (type == InterruptType::TxRing)
        ++m_TxInterrupts[ring];
    else if (type == InterruptType::RxRing)
        ++m_RxInterrupts[ring];
}

void HostInterface::setInterruptAck(bool on)
{
    std::lock_guard lock(m_Mutex);
    m_InterruptAck = on;
}

bool HostInterface::interruptAck() const
{
    std::lock_guard lock(m_Mutex);
    return m_InterruptAck;
}

std::uint64_t HostInterface::interruptCount(RingDirection direction, std::uint32_t ring) const
{
    if (ring >= m_Config.rings)
        throw std::out_of_range("host interface: no such ring");
    std::lock_guard lock(m_Mutex);
    return direction == RingDirection::Tx ? m_TxInterrupts[ring] : m_RxInterrupts[ring];
}

void HostInterface::clearCounters()
{
    std::lock_guard lock(m_Mutex);
    m_TxInterrupts.fill(0);
    m_RxInterrupts.fill(0);
}
