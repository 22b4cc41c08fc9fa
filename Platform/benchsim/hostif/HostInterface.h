#pragma once
// The USB4 host interface behind the kestrel driver, as the driver's I/O
// controls reach it: the register window (rings, interrupts, capabilities,
// resets), the DMA memory the driver hands out, and the driver's interrupt
// acknowledgement and counters. Its ring engines (RingEngines.h) consume and
// fill descriptors; what lies behind them (the fabric) attaches as their peer.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/EventLog.h"
#include "benchsim/hostif/DmaStore.h"
#include "benchsim/hostif/HostInterfaceRegisters.h"
#include "benchsim/hostif/RingEngines.h"
#include "benchsim/pci/PciAddress.h"
#include "groundwork/Clock.h"

enum class HostInterfaceBus : std::uint8_t { Pci, Platform };

struct HostInterfaceConfig {
    std::string name; // empty: "host interface " and its address
    HostInterfaceBus busType = HostInterfaceBus::Pci;
    PciAddress pci{0, 0, 0x0d, 2};
    std::uint32_t platformId = 0;
    std::uint16_t vendorId = 0x1234;
    std::uint16_t deviceId = 0x5678;
    std::uint32_t windowSize = hostif::kMinWindowSize;
    std::uint32_t rings = 12;
    std::uint32_t version = 1;
};

// The builder's part that makes one.
struct HostInterfacePart : BenchPart {
    HostInterfaceConfig config;
    explicit HostInterfacePart(HostInterfaceConfig c) : config(std::move(c)) {}
    void make(Bench& bench) const override;
};

class HostInterface : public BenchModel
{
public:
    using RingListener = std::function<void(hostif::RingDirection direction, std::uint32_t ring)>;

    // Throws std::invalid_argument for a configuration outside the model's ranges.
    HostInterface(Bench& bench, const HostInterfaceConfig& config);
    ~HostInterface() override;

    void describe(std::ostream& out) const override;
    const HostInterfaceConfig& config() const noexcept { return m_Config; }
    std::uint32_t ringCount() const noexcept { return m_Config.rings; }
    // The sysfs instance ("0000:00:0d.2", "kestrel.3") and the device file the driver makes.
    std::string instanceName() const;
    std::string deviceFileName() const;

    // The register window at the driver's kernel addresses. Each access
    // answers 0, or EINVAL for an address outside the window or not on a dword.
    std::uint64_t windowBase() const noexcept { return m_WindowBase; }
    std::uint32_t windowLength() const noexcept { return m_Config.windowSize; }
    int readDword(std::uint64_t address, std::uint32_t& value);
    int writeDword(std::uint64_t address, std::uint32_t value, std::uint32_t mask);

    // The same by offset; an offset outside the window throws std::out_of_range.
    std::uint32_t readRegister(std::uint32_t offset);
    void writeRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t mask = 0xFFFFFFFF);
    // A register's value without the side effects of a read.
    std::uint32_t peekRegister(std::uint32_t offset);
    // Several at once, each as peekRegister would give it, under one hold of the registers.
    void peekRegisters(std::span<const std::uint32_t> offsets, std::span<std::uint32_t> values);
    // The description of the register at an offset; null for reserved space.
    const hostif::RegisterDescription* registerAt(std::uint32_t offset) const;
    // Its reset value and writable bits as this configuration has them.
    std::uint32_t resetValueAt(std::uint32_t offset) const;
    std::uint32_t writableBitsAt(std::uint32_t offset) const;

    // The controller's side: the index half it owns (the consumer of a
    // transmit ring, the producer of a receive ring), and interrupts.
    void setControllerIndex(hostif::RingDirection direction, std::uint32_t ring, std::uint16_t index);
    // Both halves back to 0, as when the ring's valid bit clears.
    void resetRingIndexes(hostif::RingDirection direction, std::uint32_t ring);
    // Told after software has written one of a ring's registers; the ring
    // engines unless a test puts its own listener in their place.
    void setRingListener(RingListener listener);
    hostif::RingEngines& rings() noexcept { return *m_Rings; }
    // The host-router resets so far: how many began and how many completed, and the span of the
    // last one that began (no end while it runs). The host router's model puts its ports in reset
    // when one begins and restarts when it completes.
    struct ResetSpan {
        Clock::time_point began{};
        std::optional<Clock::time_point> ended;
    };
    struct HostRouterResets {
        std::uint64_t begun = 0;
        std::uint64_t completed = 0;
        ResetSpan last;
    };
    HostRouterResets hostRouterResets();
    void raiseInterrupt(hostif::InterruptType type, std::uint32_t ring);

    // The driver's side: acknowledging interrupts (on when the device file
    // opens) and counting those it acknowledged per ring since the last clear.
    void setInterruptAck(bool on);
    bool interruptAck() const;
    std::uint64_t interruptCount(hostif::RingDirection direction, std::uint32_t ring) const;
    void clearCounters();
    hostif::DmaStore& dma() noexcept { return m_Dma; }
    // Software's copy out of DMA memory (the driver's kernel-to-user copy):
    // what is due by now arrives first.
    int copyOut(std::uint64_t kernelAddress, void* to, std::uint32_t length);
    // Logs why a request was refused.
    void refused(std::string_view why);
    // What the ring engines log and the faults they follow.
    void note(std::string_view text);
    void packet(PacketDirection direction, std::uint64_t address, std::span<const std::uint8_t> bytes,
                std::string text);
    bool fault(const FaultSwitch& fault) const { return faultOn(fault); }

private:
    HostInterface(Bench& bench, const HostInterfaceConfig& config, std::size_t index);

    struct Slot {
        const hostif::RegisterDescription* description;
        std::uint32_t reset;
        std::uint32_t writable;
        std::uint32_t ring; // for per-ring registers
    };

    std::optional<std::uint32_t> offsetOf(std::uint64_t address) const;
    std::uint32_t checkedOffset(std::uint32_t offset) const;
    const Slot* slotAt(std::uint32_t offset) const;
    void layOut();
    // Completes the resets whose time has come. Caller holds the lock.
    void settle();
    void resetRegisters();
    std::uint32_t read(std::uint32_t offset);
    // Returns the ring whose register was written, for the listener.
    std::optional<std::uint32_t> write(std::uint32_t offset, std::uint32_t value, std::uint32_t mask);
    void notifyRing(std::uint32_t offset, std::optional<std::uint32_t> ring);

    const HostInterfaceConfig m_Config;
    const std::uint64_t m_WindowBase;
    hostif::DmaStore m_Dma;

    mutable std::mutex m_Mutex;
    std::vector<std::uint32_t> m_Values;    // per dword of the window
    std::vector<std::uint16_t> m_SlotIndex; // per dword: 0 reserved, else 1 + index into m_Slots
    std::vector<Slot> m_Slots;
    std::optional<Clock::time_point> m_HostInterfaceResetDone;
    std::optional<Clock::time_point> m_HostRouterResetDone;
    bool m_InterruptAck = true;
    std::array<std::uint64_t, hostif::kMaxRings> m_TxInterrupts{};
    std::array<std::uint64_t, hostif::kMaxRings> m_RxInterrupts{};
    HostRouterResets m_HostRouterResets;
    RingListener m_RingListener;
    // Last: it refers to the registers and the DMA store above.
    std::unique_ptr<hostif::RingEngines> m_Rings;
};
