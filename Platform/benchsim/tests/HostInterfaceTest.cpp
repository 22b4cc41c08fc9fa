/*
 * Works the modelled host interface through its registers and checks what software and the
 * controller side see: reset values, writable bits, interrupts, timed resets, window access, the
 * ring listener and the event log. Most tests share a fixture with one host interface of 12 rings
 * on a clock that moves when the test advances it; tests that need other ring counts, versions or
 * faults build their own bench. Reading interrupt status clears it and register contents carry
 * over from step to step, so the order of accesses within a test matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace hostif;
using namespace std::chrono_literals;

// Every offset a register of the table has for a ring count.
struct Instance {
    // Points into `kRegisters`, so it can be compared by address with what `registerAt` returns.
    const RegisterDescription* description;
    std::uint32_t offset;
    std::uint32_t index; // ring or bank
};

// Spreads the register table out into single offsets. A register that occurs once gives one entry,
// a bank register one for each bank whatever the ring count, and a ring register one for each
// ring, `stride` bytes apart. With 12 rings the last ring entry has index 11.
std::vector<Instance> Instances(std::uint32_t rings)
{
    std::vector<Instance> all;
    for (const RegisterDescription& description : kRegisters) {
        const std::uint32_t count = description.repeat == Repeat::Once               ? 1
                                    : description.repeat == Repeat::PerInterruptBank ? INTERRUPT_BANK_REGISTERS
                                                                                     : rings;
        for (std::uint32_t i = 0; i < count; ++i)
            all.push_back({&description, description.offset + description.stride * i, i});
    }
    return all;
}

// Member order matters: the clock is installed before the bench is built and is still there when
// the bench is destroyed. `m_Hi` refers into `m_Bench` and so has to come after it.
class HostInterfaceModel : public ::testing::Test
{
protected:
    // The default argument gives the constructor without parameters that `TEST_F` needs.
    explicit HostInterfaceModel(std::uint32_t rings = 12)
        : m_Bench(BenchBuilder().hostInterface(Config(rings)).build()), m_Hi(*m_Bench.find<HostInterface>())
    {
    }
    static HostInterfaceConfig Config(std::uint32_t rings)
    {
        HostInterfaceConfig config;
        config.rings = rings;
        return config;
    }

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    Bench m_Bench;
    HostInterface& m_Hi;
};

TEST_F(HostInterfaceModel, RegistersComeOutOfResetWithTheirTableValues)
{
    for (const Instance& instance : Instances(12)) {
        SCOPED_TRACE(instance.description->name);
        // Capabilities carry the ring count, so their value comes from the configuration and not
        // from the table. Comparing the whole register with 12 also says that the version field is
        // 0 here, as it is for version 1.
        const std::uint32_t expected =
            instance.description->offset == CAPABILITIES ? 12u
                                                         : instance.description->reset;
        EXPECT_EQ(m_Hi.peekRegister(instance.offset), expected) << std::hex << instance.offset;
        EXPECT_EQ(m_Hi.registerAt(instance.offset), instance.description);
    }
}

TEST_F(HostInterfaceModel, CapabilitiesGiveThePathCountAndVersion)
{
    // [Host] host interface, version 2, 32 rings
    HostInterfaceConfig config;
    config.rings = 32;
    config.version = 2;
    // A bench of its own, as the fixture's has 12 rings; the fixture's clock still applies to it.
    Bench bench = BenchBuilder().hostInterface(config).build();
    const std::uint32_t capabilities = bench.find<HostInterface>()->readRegister(CAPABILITIES);
    EXPECT_EQ(capabilities & CAPABILITIES_TOTAL_PATHS_MASK, 32u);
    EXPECT_EQ((capabilities & CAPABILITIES_VERSION_MASK) >> CAPABILITIES_VERSION_SHIFT, 0x40u);
    bench.find<HostInterface>()->writeRegister(CAPABILITIES, 0);
    EXPECT_EQ(bench.find<HostInterface>()->readRegister(CAPABILITIES), capabilities) << "read only";
}

TEST_F(HostInterfaceModel, SoftwareChangesOnlyTheWritableBits)
{
    for (const Instance& instance : Instances(12)) {
        const RegisterDescription& description = *instance.description;
        // Self-clearing registers start a reset when written, which would put the other registers
        // back and upset the comparison.
        if (description.kind == RegisterKind::SelfClearing)
            continue;
        SCOPED_TRACE(description.name);
        const std::uint32_t reset = m_Hi.resetValueAt(instance.offset);
        const std::uint32_t writable = m_Hi.writableBitsAt(instance.offset);
        m_Hi.writeRegister(instance.offset, 0xFFFFFFFF);
        // Read-only bits keep their reset value under both writes. With reset 0101 and writable
        // bits 0011, all ones gives 0111 and all zeros gives 0100.
        EXPECT_EQ(m_Hi.peekRegister(instance.offset), (reset & ~writable) | writable);
        m_Hi.writeRegister(instance.offset, 0);
        EXPECT_EQ(m_Hi.peekRegister(instance.offset), reset & ~writable);
    }
}

TEST_F(HostInterfaceModel, AMaskedWriteKeepsTheBitsOutsideTheMask)
{
    m_Hi.writeRegister(TX_RING_BASE + RING_BASE_LOW, 0x12345678);
    // The mask picks the second byte from the bottom: 56 becomes FF and the other three bytes
    // stay. The write above gives no mask and so sets the whole register.
    m_Hi.writeRegister(TX_RING_BASE + RING_BASE_LOW, 0xFFFFFFFF, 0x0000FF00);
    EXPECT_EQ(m_Hi.peekRegister(TX_RING_BASE + RING_BASE_LOW), 0x1234FF78u);
}

TEST_F(HostInterfaceModel, EachSideOwnsItsHalfOfTheIndexRegisters)
{
    const std::uint32_t tx = TX_RING_BASE + RING_STRIDE * 3 + RING_INDEX;
    const std::uint32_t rx = RX_RING_BASE + RING_STRIDE * 3 + RING_INDEX;
    // The producer index lies in the upper half and the consumer in the lower, so this offers
    // producer 7 and consumer 9 to both rings. Each ring keeps the half that belongs to software
    // and drops the other.
    m_Hi.writeRegister(tx, 0x00070009);
    m_Hi.writeRegister(rx, 0x00070009);
    EXPECT_EQ(m_Hi.peekRegister(tx), 0x00070000u) << "software writes the transmit producer";
    EXPECT_EQ(m_Hi.peekRegister(rx), 0x00000009u) << "software writes the receive consumer";
    // The controller fills in the other half, the transmit consumer and the receive producer,
    // without touching what software wrote.
    m_Hi.setControllerIndex(RingDirection::Tx, 3, 5);
    m_Hi.setControllerIndex(RingDirection::Rx, 3, 6);
    EXPECT_EQ(m_Hi.peekRegister(tx), 0x00070005u);
    EXPECT_EQ(m_Hi.peekRegister(rx), 0x00060009u);
}

TEST_F(HostInterfaceModel, SpaceWithoutARegisterReadsZero)
{
    // Ring 12 does not exist on 12 rings; the rest is outside every register.
    for (const std::uint32_t offset : {TX_RING_BASE + RING_STRIDE * 12, RX_RING_CONTROL + RING_CONTROL_STRIDE * 12,
                                       0x39904u, 0x18C00u, kMinWindowSize - 4}) {
        m_Hi.writeRegister(offset, 0xFFFFFFFF);
        EXPECT_EQ(m_Hi.readRegister(offset), 0u) << std::hex << offset;
        EXPECT_EQ(m_Hi.registerAt(offset), nullptr);
    }
}

struct BankCase {
    std::uint32_t rings;
    std::uint32_t writable[3];
};

TEST(HostInterfaceInterruptBanks, HoldThreeBitsPerRingThatExists)
{
    // Three interrupt types for each ring: 12 rings need 36 bits, so bank 0 is full and bank 1 has
    // 4 bits, 0xF. 32 rings need 96 and fill all three banks; one ring needs 3 bits, 0x7. Bits
    // without a ring cannot be set.
    const BankCase cases[] = {{12, {0xFFFFFFFF, 0x0000000F, 0}}, {32, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
                              {1, {0x7, 0, 0}}};
    for (const BankCase& c : cases) {
        HostInterfaceConfig config;
        config.rings = c.rings;
        Bench bench = BenchBuilder().hostInterface(config).build();
        HostInterface& hi = *bench.find<HostInterface>();
        for (std::uint32_t i = 0; i < 3; ++i) {
            hi.writeRegister(INTERRUPT_MASK + 4 * i, 0xFFFFFFFF);
            EXPECT_EQ(hi.readRegister(INTERRUPT_MASK + 4 * i), c.writable[i]) << c.rings << " rings, bank " << i;
        }
    }
}

struct InterruptCase {
    InterruptType type;
    std::uint32_t ring;
    std::uint32_t statusOffset;
    std::uint32_t bit;
};

TEST_F(HostInterfaceModel, InterruptStatusBitsLieAtRingPlusRingCountTimesType)
{
    // With 12 rings: bit r + 12·t of the three registers together.
    const InterruptCase cases[] = {
        {InterruptType::TxRing, 0, INTERRUPT_STATUS, 0},
        {InterruptType::RxRing, 3, INTERRUPT_STATUS, 15},
        {InterruptType::RxNearlyEmpty, 11, INTERRUPT_STATUS + 4, 3},
    };
    // Ring 3 of type 1 is bit 3 + 12 = 15. Ring 11 of type 2 is bit 11 + 24 = 35, which is bit 3
    // of the second register, 4 bytes on.
    for (const InterruptCase& c : cases) {
        m_Hi.raiseInterrupt(c.type, c.ring);
        EXPECT_EQ(m_Hi.readRegister(c.statusOffset), 1u << c.bit) << c.ring;
        // The second read also clears the way for the next case: the first two use the same
        // register, and a bit left over would break the exact comparison.
        EXPECT_EQ(m_Hi.readRegister(c.statusOffset), 0u) << "reading clears the status";
    }
}

TEST_F(HostInterfaceModel, TheDriverCountsTheInterruptsItAcknowledges)
{
    // Ring 2 of the receive type is bit 2 + 12 = 14, in the first register.
    const InterruptBit rx2 = InterruptBitOf(InterruptType::RxRing, 2, 12);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 2);
    EXPECT_EQ(m_Hi.interruptCount(RingDirection::Rx, 2), 0u) << "masked: pending, not delivered";

    // Unmasking does not deliver the interrupt already pending: the two raised after it make the
    // count 2, not 3. The write mask leaves the other enable bits alone.
    m_Hi.writeRegister(INTERRUPT_MASK + 4 * rx2.registerIndex, 1u << rx2.bit, 1u << rx2.bit);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 2);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 2);
    EXPECT_EQ(m_Hi.interruptCount(RingDirection::Rx, 2), 2u);
    EXPECT_EQ(m_Hi.interruptCount(RingDirection::Tx, 2), 0u);

    // Without the acknowledgement nobody reads the status, so the bit is still there for the test
    // to find and the count stands still.
    m_Hi.setInterruptAck(false);
    m_Hi.raiseInterrupt(InterruptType::RxRing, 2);
    EXPECT_EQ(m_Hi.interruptCount(RingDirection::Rx, 2), 2u) << "not acknowledged, not counted";
    EXPECT_NE(m_Hi.readRegister(INTERRUPT_STATUS) & (1u << rx2.bit), 0u) << "left pending";

    m_Hi.clearCounters();
    EXPECT_EQ(m_Hi.interruptCount(RingDirection::Rx, 2), 0u);
}

TEST(HostInterfaceFaults, ALostInterruptIsNeverCounted)
{
    Bench bench = BenchBuilder().host().fault("host_interface.interrupt.lost").build();
    HostInterface& hi = *bench.find<HostInterface>();
    // All of bank 0 is enabled, so a count of 0 comes from the fault and not from a masked
    // interrupt.
    hi.writeRegister(INTERRUPT_MASK, 0xFFFFFFFF);
    hi.raiseInterrupt(InterruptType::TxRing, 0);
    EXPECT_EQ(hi.interruptCount(RingDirection::Tx, 0), 0u);
}

TEST_F(HostInterfaceModel, TheHostInterfaceResetClearsOnTheBenchClockAndRestoresTheRegisters)
{
    m_Hi.writeRegister(TX_RING_CONTROL, RING_CONTROL_VALID);
    m_Hi.writeRegister(INTERRUPT_MASK, 0xFF);
    m_Hi.writeRegister(HOST_INTERFACE_RESET, HOST_INTERFACE_RESET_REQUEST, HOST_INTERFACE_RESET_REQUEST);
    EXPECT_EQ(m_Hi.readRegister(HOST_INTERFACE_RESET), HOST_INTERFACE_RESET_REQUEST);
    // One microsecond short of the end: the request bit still reads as set and the registers keep
    // their values. The clock stands still between the `advance` calls, so the end can be checked
    // to the microsecond.
    m_Clock.advance(kHostInterfaceResetTime - 1us);
    EXPECT_EQ(m_Hi.readRegister(HOST_INTERFACE_RESET), HOST_INTERFACE_RESET_REQUEST);
    EXPECT_EQ(m_Hi.readRegister(TX_RING_CONTROL), RING_CONTROL_VALID) << "not yet reset";
    m_Clock.advance(1us);
    EXPECT_EQ(m_Hi.readRegister(HOST_INTERFACE_RESET), 0u);
    EXPECT_EQ(m_Hi.readRegister(TX_RING_CONTROL), 0u);
    EXPECT_EQ(m_Hi.readRegister(INTERRUPT_MASK), 0u);
    // The reset restores values rather than clearing everything: the ring count is back at 12, not
    // 0.
    EXPECT_EQ(m_Hi.readRegister(CAPABILITIES) & CAPABILITIES_TOTAL_PATHS_MASK, 12u);
}

TEST_F(HostInterfaceModel, TheHostRouterResetClearsOnTheBenchClock)
{
    m_Hi.writeRegister(TX_RING_CONTROL, RING_CONTROL_VALID);
    m_Hi.writeRegister(HOST_ROUTER_RESET, HOST_ROUTER_RESET_REQUEST);
    m_Clock.advance(kHostRouterResetTime - 1us);
    EXPECT_EQ(m_Hi.readRegister(HOST_ROUTER_RESET), HOST_ROUTER_RESET_REQUEST);
    EXPECT_EQ(m_Hi.readRegister(TX_RING_CONTROL), RING_CONTROL_VALID) << "not before the reset completes";
    m_Clock.advance(1us);
    EXPECT_EQ(m_Hi.readRegister(HOST_ROUTER_RESET), 0u);
    EXPECT_EQ(m_Hi.readRegister(TX_RING_CONTROL), 0u) << "the host interface's registers return to reset too";

    // The log holds two events for one reset, value 1 at the request and value 0 at completion.
    // The size check also shows that the return of the host interface's registers to reset adds no
    // event of its own.
    const std::vector<BenchEvent> resets =
        m_Bench.events().select([](const BenchEvent& event) { return event.kind == BenchEventKind::Reset; });
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].value, 1u);
    EXPECT_EQ(resets[1].value, 0u);
    EXPECT_EQ(resets[1].when - resets[0].when, kHostRouterResetTime);
}

struct StuckCase {
    const char* fault;
    std::uint32_t offset;
    std::uint32_t bit;
};

TEST(HostInterfaceFaults, AStuckResetBitNeverClears)
{
    const StuckCase cases[] = {{"host_interface.reset.stuck", HOST_INTERFACE_RESET, HOST_INTERFACE_RESET_REQUEST},
                               {"host_interface.router_reset.stuck", HOST_ROUTER_RESET, HOST_ROUTER_RESET_REQUEST}};
    for (const StuckCase& c : cases) {
        // Declared in this order in each pass so that the bench is built on the manual clock and
        // destroyed before the clock is taken away.
        ManualClock clock;
        ClockOverride installed(clock);
        Bench bench = BenchBuilder().host().fault(c.fault).build();
        HostInterface& hi = *bench.find<HostInterface>();
        hi.writeRegister(c.offset, c.bit);
        clock.advance(1s);
        EXPECT_EQ(hi.readRegister(c.offset), c.bit) << c.fault;
    }
}

TEST_F(HostInterfaceModel, TheWindowTakesDwordsFromItsBaseToItsLastDword)
{
    std::uint32_t value = 0;
    // `windowBase() + windowLength()` is the first address outside. Addresses outside the window
    // or off a dword give `EINVAL` as the return value; success gives 0.
    const std::uint64_t base = m_Hi.windowBase();
    EXPECT_NE(base, 0u);
    EXPECT_EQ(m_Hi.readDword(base + CAPABILITIES, value), 0);
    EXPECT_EQ(value & CAPABILITIES_TOTAL_PATHS_MASK, 12u);
    EXPECT_EQ(m_Hi.readDword(base + m_Hi.windowLength() - 4, value), 0) << "last dword in";
    EXPECT_EQ(m_Hi.readDword(base + m_Hi.windowLength(), value), EINVAL) << "first dword out";
    EXPECT_EQ(m_Hi.readDword(base - 4, value), EINVAL);
    EXPECT_EQ(m_Hi.readDword(base + 2, value), EINVAL) << "off a dword";
    EXPECT_EQ(m_Hi.writeDword(base + m_Hi.windowLength(), 1, 1), EINVAL);
    EXPECT_EQ(m_Hi.writeDword(base, 1, 1), 0);
}

TEST_F(HostInterfaceModel, TellsTheRingListenerWhichRingSoftwareTouched)
{
    std::vector<std::pair<RingDirection, std::uint32_t>> touched;
    // Called for writes to a ring's registers, with the direction and ring worked out from the
    // offset. The interrupt mask belongs to no single ring, so the third write below adds no
    // entry.
    m_Hi.setRingListener([&](RingDirection direction, std::uint32_t ring) { touched.emplace_back(direction, ring); });
    m_Hi.writeRegister(TX_RING_BASE + RING_STRIDE * 2 + RING_INDEX, 1u << RING_INDEX_PRODUCER_SHIFT);
    m_Hi.writeRegister(RX_RING_CONTROL + RING_CONTROL_STRIDE * 5, RING_CONTROL_VALID);
    m_Hi.writeRegister(INTERRUPT_MASK, 1);
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_EQ(touched[0], std::make_pair(RingDirection::Tx, 2u));
    EXPECT_EQ(touched[1], std::make_pair(RingDirection::Rx, 5u));
}

TEST_F(HostInterfaceModel, LogsEverySoftwareWrite)
{
    m_Hi.writeRegister(RX_RING_PDF_MASKS, 0x00024000, 0xFFFF0000);
    const std::vector<BenchEvent> writes = m_Bench.events().select(
        [](const BenchEvent& event) { return event.kind == BenchEventKind::RegisterWrite; });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, RX_RING_PDF_MASKS);
    // The value is logged as software gave it, before the mask is applied: 0x4000 lies outside
    // 0xFFFF0000 and is still in the event. Whoever reads the log has to combine value and mask.
    EXPECT_EQ(writes[0].value, 0x00024000u);
    EXPECT_EQ(writes[0].mask, 0xFFFF0000u);
    EXPECT_EQ(std::string(writes[0].source), m_Hi.name());
}

TEST(HostInterfaceAddresses, DifferPerHostInterfaceOfABench)
{
    HostInterfaceConfig second;
    // A PCI function of its own keeps the second host interface apart from the one `host()` adds.
    second.pci.function = 3;
    Bench bench = BenchBuilder().host().hostInterface(second).build();
    const std::vector<HostInterface*> all = bench.models<HostInterface>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0]->windowBase(), all[1]->windowBase());
    hostif::DmaStore::Block a, b;
    // Both stores start empty and are asked for the same size, so equal addresses would show if
    // they did not keep to separate ranges.
    ASSERT_EQ(all[0]->dma().allocate(64, a), 0);
    ASSERT_EQ(all[1]->dma().allocate(64, b), 0);
    EXPECT_NE(a.kernel, b.kernel);
    EXPECT_NE(a.physical, b.physical);
}

TEST(PciAddresses, ParseOnlyWithinTheirRanges)
{
    // The text comes back unchanged, leading zeros included, and a domain may have more than four
    // digits.
    EXPECT_EQ(PciAddress::Parse("0000:00:0d.2")->text(), "0000:00:0d.2");
    EXPECT_EQ(PciAddress::Parse("10000:ff:1f.7")->text(), "10000:ff:1f.7");
    // In turn: device above 1f, bus above ff, function above 7, separators swapped, function left
    // out, empty text, and a domain that is not hexadecimal. Each gives an empty result.
    for (const char* bad : {"0000:00:20.2", "0000:100:0d.2", "0000:00:0d.8", "0000:00.0d:2", "0000:00:0d", "", "g:0:0.0"})
        EXPECT_FALSE(PciAddress::Parse(bad)) << bad;
}

} // namespace

namespace {

// Runs one sequence on ring 1 for each version and for two faults that change what version 2
// shows. In version 1 all bits of the HopID mask can be written; in version 2 just the seven bits
// 12 to 18, 0x0007F000.
TEST(HostInterfaceVersions, CapabilitiesAndReservedBitsFollowTheVersion)
{
    struct Case {
        const char* name;
        std::uint32_t version;
        const char* fault;
        std::uint32_t versionField;
        std::uint32_t rxControlReset;
        std::uint32_t hopIdBits; // of the receive ring control, as written all ones
    };
    const Case cases[] = {
        {"version 1", 1, nullptr, 0x00, 0, RX_RING_CONTROL_E2E_HOPID_MASK},
        {"version 2", 2, nullptr, 0x40, 0, 0x0007F000},
        {"version 2 reporting 41h", 2, "host_interface.version.not_40h", 0x41, 0, 0x0007F000},
        {"version 2, reserved bit 20 set", 2, "host_interface.register.reserved_set", 0x40, 1u << 20,
         0x0007F000 | (1u << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostInterfaceConfig config;
        config.version = c.version;
        BenchBuilder builder;
        builder.hostInterface(config);
        if (c.fault)
            builder.fault(c.fault);
        Bench bench = builder.build();
        HostInterface& hi = *bench.find<HostInterface>();
        const std::uint32_t capabilities = hi.readRegister(CAPABILITIES);
        // The shift goes without a mask, so a stray bit anywhere in the upper half would show as
        // well.
        EXPECT_EQ(capabilities >> CAPABILITIES_VERSION_SHIFT, c.versionField) << "bits 31:16";
        EXPECT_EQ(capabilities & 0xF800, 0u) << "bits 15:11 reserved";
        const std::uint32_t rx1 = RX_RING_CONTROL + RING_CONTROL_STRIDE;
        EXPECT_EQ(hi.peekRegister(rx1), c.rxControlReset);
        hi.writeRegister(rx1, RX_RING_CONTROL_E2E_HOPID_MASK, RX_RING_CONTROL_E2E_HOPID_MASK);
        EXPECT_EQ(hi.peekRegister(rx1) & RX_RING_CONTROL_E2E_HOPID_MASK, c.hopIdBits);
    }
}

} // namespace
