#pragma once
// The host interface's registers: byte offsets into the register window and
// their fields. Per-ring registers repeat at a stride from ring 0's offset.

#include "fabricsvc/common/BitField.h"

#include <cstdint>

namespace hi_regs {

inline constexpr std::uint32_t CAPABILITIES = 0x39640;
inline constexpr BitField CAPABILITIES_TOTAL_RINGS{0, 11};

// Three registers each; bit r + R·t of the three together belongs to ring r
// and interrupt type t (R rings).
inline constexpr std::uint32_t INTERRUPT_MASK = 0x38200;
inline constexpr std::uint32_t INTERRUPT_STATUS = 0x37800;
inline constexpr std::uint32_t INTERRUPT_REGISTER_COUNT = 3;
inline constexpr std::uint32_t INTERRUPT_TYPE_COUNT = 3;

inline constexpr std::uint32_t HOST_INTERFACE_RESET = 0x39858;
inline constexpr std::uint32_t HOST_ROUTER_RESET = 0x39898;
inline constexpr BitField RESET_REQUEST = Bit(0);

// Ring registers of ring 0; ring r adds r times the stride.
inline constexpr std::uint32_t TX_RING_BASE_LOW = 0x0000;
inline constexpr std::uint32_t TX_RING_BASE_HIGH = 0x0004;
inline constexpr std::uint32_t TX_RING_INDEX = 0x0008;
inline constexpr std::uint32_t TX_RING_SIZE = 0x000C;
inline constexpr std::uint32_t RX_RING_BASE_LOW = 0x8000;
inline constexpr std::uint32_t RX_RING_BASE_HIGH = 0x8004;
inline constexpr std::uint32_t RX_RING_INDEX = 0x8008;
inline constexpr std::uint32_t RX_RING_SIZE = 0x800C;
inline constexpr std::uint32_t RING_STRIDE = 16;

inline constexpr std::uint32_t TX_RING_CONTROL = 0x19800;
inline constexpr std::uint32_t TX_RING_CONTROL_NEXT = 0x19804;
inline constexpr std::uint32_t RX_RING_CONTROL = 0x29800;
inline constexpr std::uint32_t RX_RING_PDF_MASKS = 0x29804;
inline constexpr std::uint32_t RING_CONTROL_STRIDE = 32;
// One for all transmit rings.
inline constexpr std::uint32_t TX_RING_COMMON = 0x39860;

// The index register: software owns the producer of a transmit ring and the
// consumer of a receive ring, the controller the other half.
inline constexpr BitField RING_INDEX_CONSUMER{0, 16};
inline constexpr BitField RING_INDEX_PRODUCER{16, 16};

inline constexpr BitField RING_SIZE_COUNT{0, 16};
// Receive rings only; 4096 is written as 0.
inline constexpr BitField RX_RING_SIZE_BUFFER{16, 12};

inline constexpr BitField RING_CONTROL_VALID = Bit(31);
inline constexpr BitField RING_CONTROL_RAW = Bit(30);
inline constexpr BitField RING_CONTROL_BIT29 = Bit(29);
inline constexpr BitField RING_CONTROL_E2E = Bit(28);
inline constexpr BitField RX_RING_CONTROL_E2E_HOPID{12, 11};
inline constexpr std::uint32_t TX_RING_CONTROL_WRITTEN = 0xF0000000;
inline constexpr std::uint32_t RX_RING_CONTROL_WRITTEN = 0xF07FF000;

inline constexpr BitField RX_RING_PDF_EOF{0, 16};
inline constexpr BitField RX_RING_PDF_SOF{16, 16};

inline constexpr std::uint32_t ALL_BITS = 0xFFFFFFFF;

} // namespace hi_regs
