#pragma once
// The host interface's registers as the model implements them: offsets into
// the register window, field masks, and one table that gives each register its
// reset value, the bits software may write and how it behaves. Where the
// register descriptions fix no reset value, the model's own is zero and says so
// here. Ring registers exist for the rings the capabilities register reports.

#include <chrono>
#include <cstdint>

namespace hostif {

inline constexpr std::uint32_t kMinWindowSize = 0x3A000;
inline constexpr std::uint32_t kMaxWindowSize = 0x100000;
// The interrupt banks hold 3 bits per ring in 3 registers.
inline constexpr std::uint32_t kMaxRings = 32;

// Transmit and receive ring registers, 16 bytes per ring.
inline constexpr std::uint32_t TX_RING_BASE = 0x00000;
inline constexpr std::uint32_t RX_RING_BASE = 0x08000;
inline constexpr std::uint32_t RING_STRIDE = 16;
inline constexpr std::uint32_t RING_BASE_LOW = 0x0;  // descriptor array physical address, bits 31:0
inline constexpr std::uint32_t RING_BASE_HIGH = 0x4; // bits 63:32
inline constexpr std::uint32_t RING_INDEX = 0x8;
inline constexpr std::uint32_t RING_SIZE = 0xC;

// Index register: the consumer index in the low half, the producer index in the
// high half. Software owns the producer of a transmit ring and the consumer of
// a receive ring; the controller owns the other half.
inline constexpr std::uint32_t RING_INDEX_CONSUMER_MASK = 0x0000FFFF;
inline constexpr std::uint32_t RING_INDEX_PRODUCER_MASK = 0xFFFF0000;
inline constexpr unsigned RING_INDEX_PRODUCER_SHIFT = 16;

inline constexpr std::uint32_t RING_SIZE_COUNT_MASK = 0x0000FFFF;
inline constexpr std::uint32_t RX_RING_SIZE_BUFFER_MASK = 0x0FFF0000; // 4096 is written as 0
inline constexpr unsigned RX_RING_SIZE_BUFFER_SHIFT = 16;

// Ring control registers, 32 bytes per ring.
inline constexpr std::uint32_t TX_RING_CONTROL = 0x19800;
inline constexpr std::uint32_t TX_RING_CONTROL_NEXT = 0x19804; // no field the model gives a meaning
inline constexpr std::uint32_t RX_RING_CONTROL = 0x29800;
inline constexpr std::uint32_t RX_RING_PDF_MASKS = 0x29804;
inline constexpr std::uint32_t RING_CONTROL_STRIDE = 32;

inline constexpr std::uint32_t RING_CONTROL_VALID = 1u << 31;
inline constexpr std::uint32_t RING_CONTROL_RAW = 1u << 30;
inline constexpr std::uint32_t RING_CONTROL_BIT29 = 1u << 29; // written 0; no meaning in the model
inline constexpr std::uint32_t RING_CONTROL_E2E = 1u << 28;
inline constexpr std::uint32_t RING_CONTROL_FLAGS_MASK = 0xF0000000;
inline constexpr std::uint32_t RX_RING_CONTROL_E2E_HOPID_MASK = 0x007FF000;
// Version 2 keeps bits 22:19 reserved: its E2E HopID is bits 18:12.
inline constexpr std::uint32_t RX_RING_CONTROL_V2_RESERVED_MASK = 0x00780000;
inline constexpr unsigned RX_RING_CONTROL_E2E_HOPID_SHIFT = 12;

inline constexpr std::uint32_t RX_RING_PDF_EOF_MASK = 0x0000FFFF;
inline constexpr std::uint32_t RX_RING_PDF_SOF_MASK = 0xFFFF0000;
inline constexpr unsigned RX_RING_PDF_SOF_SHIFT = 16;

// Interrupt banks: bit r + R·t of the three registers together belongs to ring
// r and interrupt type t (R rings). A mask bit set enables the interrupt; a
// status bit is set when the event happens and cleared when it is read.
inline constexpr std::uint32_t INTERRUPT_STATUS = 0x37800;
inline constexpr std::uint32_t INTERRUPT_MASK = 0x38200;
inline constexpr std::uint32_t INTERRUPT_BANK_REGISTERS = 3;

inline constexpr std::uint32_t CAPABILITIES = 0x39640;
inline constexpr std::uint32_t CAPABILITIES_TOTAL_PATHS_MASK = 0x000007FF;
inline constexpr std::uint32_t CAPABILITIES_VERSION_MASK = 0x00FF0000;
inline constexpr unsigned CAPABILITIES_VERSION_SHIFT = 16;

inline constexpr std::uint32_t HOST_INTERFACE_RESET = 0x39858;
inline constexpr std::uint32_t HOST_INTERFACE_RESET_REQUEST = 1u << 0;
inline constexpr std::uint32_t TX_RING_COMMON = 0x39860; // kept by the transmit rings; no meaning in the model
inline constexpr std::uint32_t INTERRUPT_CONTROL = 0x39864;
inline constexpr std::uint32_t INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR = 1u << 17;
// The host interface's CL1 and CL2 enable bits, one register each.
inline constexpr std::uint32_t CL1_ENABLE = 0x39880;
inline constexpr std::uint32_t CL2_ENABLE = 0x39884;
inline constexpr std::uint32_t HOST_ROUTER_RESET = 0x39898;
inline constexpr std::uint32_t HOST_ROUTER_RESET_REQUEST = 1u << 0;

// The model's own completion times of the two resets, on the bench clock.
inline constexpr std::chrono::microseconds kHostInterfaceResetTime{1000};
inline constexpr std::chrono::microseconds kHostRouterResetTime{10000};

// The version field per host-interface version: a version 1 host interface
// has bits 31:11 of its capabilities reserved (0).
struct HostInterfaceVersion {
    std::uint32_t version;
    std::uint32_t field;
};
inline constexpr HostInterfaceVersion kVersions[] = {{1, 0x00}, {2, 0x40}};

enum class InterruptType : std::uint32_t { TxRing = 0, RxRing = 1, RxNearlyEmpty = 2 };
enum class RingDirection : std::uint32_t { Tx = 0, Rx = 1 };

enum class RegisterKind : std::uint8_t {
    ReadWrite,    // software changes the writable bits; the others keep their value
    ReadClear,    // a read returns the bits and clears them; writes change nothing
    SelfClearing, // writing 1 starts the operation; the bit reads 1 until it completes
};

enum class Repeat : std::uint8_t {
    Once,
    PerTxRing,         // at offset + stride · r for each transmit ring r
    PerRxRing,         // the same for each receive ring
    PerInterruptBank,  // at offset + 4 · i for i < INTERRUPT_BANK_REGISTERS
};

struct RegisterDescription {
    const char* name;
    std::uint32_t offset;
    Repeat repeat;
    std::uint32_t stride;
    std::uint32_t reset;
    // Bits software may write. For the interrupt banks only the bits of rings
    // that exist; reserved bits read zero.
    std::uint32_t writable;
    RegisterKind kind;
};

inline constexpr RegisterDescription kRegisters[] = {
    {"TX_RING_BASE_LOW", TX_RING_BASE + RING_BASE_LOW, Repeat::PerTxRing, RING_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"TX_RING_BASE_HIGH", TX_RING_BASE + RING_BASE_HIGH, Repeat::PerTxRing, RING_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"TX_RING_INDEX", TX_RING_BASE + RING_INDEX, Repeat::PerTxRing, RING_STRIDE, 0, RING_INDEX_PRODUCER_MASK, RegisterKind::ReadWrite},
    {"TX_RING_SIZE", TX_RING_BASE + RING_SIZE, Repeat::PerTxRing, RING_STRIDE, 0, RING_SIZE_COUNT_MASK, RegisterKind::ReadWrite},
    {"RX_RING_BASE_LOW", RX_RING_BASE + RING_BASE_LOW, Repeat::PerRxRing, RING_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"RX_RING_BASE_HIGH", RX_RING_BASE + RING_BASE_HIGH, Repeat::PerRxRing, RING_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"RX_RING_INDEX", RX_RING_BASE + RING_INDEX, Repeat::PerRxRing, RING_STRIDE, 0, RING_INDEX_CONSUMER_MASK, RegisterKind::ReadWrite},
    {"RX_RING_SIZE", RX_RING_BASE + RING_SIZE, Repeat::PerRxRing, RING_STRIDE, 0, RING_SIZE_COUNT_MASK | RX_RING_SIZE_BUFFER_MASK, RegisterKind::ReadWrite},
    {"TX_RING_CONTROL", TX_RING_CONTROL, Repeat::PerTxRing, RING_CONTROL_STRIDE, 0, RING_CONTROL_FLAGS_MASK, RegisterKind::ReadWrite},
    {"TX_RING_CONTROL_NEXT", TX_RING_CONTROL_NEXT, Repeat::PerTxRing, RING_CONTROL_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"RX_RING_CONTROL", RX_RING_CONTROL, Repeat::PerRxRing, RING_CONTROL_STRIDE, 0, RING_CONTROL_FLAGS_MASK | RX_RING_CONTROL_E2E_HOPID_MASK, RegisterKind::ReadWrite},
    {"RX_RING_PDF_MASKS", RX_RING_PDF_MASKS, Repeat::PerRxRing, RING_CONTROL_STRIDE, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"INTERRUPT_STATUS", INTERRUPT_STATUS, Repeat::PerInterruptBank, 4, 0, 0, RegisterKind::ReadClear},
    {"INTERRUPT_MASK", INTERRUPT_MASK, Repeat::PerInterruptBank, 4, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    // Reset value: the ring count and the version field of the configuration.
    {"CAPABILITIES", CAPABILITIES, Repeat::Once, 0, 0, 0, RegisterKind::ReadWrite},
    {"HOST_INTERFACE_RESET", HOST_INTERFACE_RESET, Repeat::Once, 0, 0, HOST_INTERFACE_RESET_REQUEST, RegisterKind::SelfClearing},
    {"TX_RING_COMMON", TX_RING_COMMON, Repeat::Once, 0, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"INTERRUPT_CONTROL", INTERRUPT_CONTROL, Repeat::Once, 0, 0, INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR, RegisterKind::ReadWrite},
    {"CL1_ENABLE", CL1_ENABLE, Repeat::Once, 0, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"CL2_ENABLE", CL2_ENABLE, Repeat::Once, 0, 0, 0xFFFFFFFF, RegisterKind::ReadWrite},
    {"HOST_ROUTER_RESET", HOST_ROUTER_RESET, Repeat::Once, 0, 0, HOST_ROUTER_RESET_REQUEST, RegisterKind::SelfClearing},
};

// Where bit (type, ring) of an interrupt bank lies.
struct InterruptBit {
    std::uint32_t registerIndex;
    std::uint32_t bit;
};
constexpr InterruptBit InterruptBitOf(InterruptType type, std::uint32_t ring, std::uint32_t ringCount)
{
    const std::uint32_t index = ring + ringCount * static_cast<std::uint32_t>(type);
    return {index / 32, index % 32};
}

} // namespace hostif
