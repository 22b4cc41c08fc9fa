#pragma once
// The lane adapter capability (LANE_ADP_CS_n), as offsets from its header,
// with the codes of its speed, width and state fields.

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"

namespace fabric::regs {

inline constexpr std::uint16_t LANE_ADP_CS_0 = 0;
inline constexpr std::uint32_t LANE_ADP_CS_0_SUPPORTED_SPEEDS_MASK = 0x000F0000;
inline constexpr std::uint32_t LANE_ADP_CS_0_SUPPORTED_WIDTHS_MASK = 0x03F00000;
inline constexpr std::uint32_t LANE_ADP_CS_0_CL0S_SUPPORT = 1u << 26;
inline constexpr std::uint32_t LANE_ADP_CS_0_CL1_SUPPORT = 1u << 27;
inline constexpr std::uint32_t LANE_ADP_CS_0_CL2_SUPPORT = 1u << 28;
// Bits of the supported-widths field: one lane, two, and the two asymmetric
// widths of a Gen 4 link (three lanes out, or three lanes in).
inline constexpr std::uint32_t SUPPORTED_WIDTH_X1 = 1u << 0;
inline constexpr std::uint32_t SUPPORTED_WIDTH_X2 = 1u << 1;
inline constexpr std::uint32_t SUPPORTED_WIDTH_ASYM_TX = 1u << 2;
inline constexpr std::uint32_t SUPPORTED_WIDTH_ASYM_RX = 1u << 3;

inline constexpr std::uint16_t LANE_ADP_CS_1 = 1;
inline constexpr std::uint32_t LANE_ADP_CS_1_TARGET_SPEED_MASK = 0x0000000F;
inline constexpr std::uint32_t LANE_ADP_CS_1_TARGET_WIDTH_MASK = 0x000003F0;
// Within Target Link Width: its low bits ask for one lane or two, bits 7:6
// for the asymmetric width a Gen 4 link takes at its next asymmetric transition.
inline constexpr std::uint32_t LANE_ADP_CS_1_TARGET_LANES_MASK = 0x00000030;
inline constexpr std::uint32_t LANE_ADP_CS_1_TARGET_ASYM_MASK = 0x000000C0;
inline constexpr std::uint32_t LANE_ADP_CS_1_CL0S_ENABLE = 1u << 10;
inline constexpr std::uint32_t LANE_ADP_CS_1_CL1_ENABLE = 1u << 11;
inline constexpr std::uint32_t LANE_ADP_CS_1_CL2_ENABLE = 1u << 12;
inline constexpr std::uint32_t LANE_ADP_CS_1_LD = 1u << 14;
inline constexpr std::uint32_t LANE_ADP_CS_1_LB = 1u << 15;
inline constexpr std::uint32_t LANE_ADP_CS_1_CURRENT_SPEED_MASK = 0x000F0000;
inline constexpr std::uint32_t LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK = 0x03F00000;
inline constexpr std::uint32_t LANE_ADP_CS_1_ADAPTER_STATE_MASK = 0x3C000000;
inline constexpr std::uint32_t LANE_ADP_CS_1_PMS = 1u << 30;
// Target Link Width values (also those of its lanes part).
inline constexpr std::uint32_t TARGET_WIDTH_X1 = 1;
inline constexpr std::uint32_t TARGET_WIDTH_X2 = 3;
// Target asymmetric values, from the port's own view.
inline constexpr std::uint32_t TARGET_ASYM_SYMMETRIC = 0;
inline constexpr std::uint32_t TARGET_ASYM_TX = 1; // three lanes transmit
inline constexpr std::uint32_t TARGET_ASYM_RX = 2; // three lanes receive
// Target Link Speed is a set of speed codes (the Current Link Speed codes);
// every speed is allowed when all its bits are set.
inline constexpr std::uint32_t TARGET_SPEED_ANY = 0xF;
// Negotiated Link Width values.
inline constexpr std::uint32_t NEGOTIATED_WIDTH_X1 = 1;
inline constexpr std::uint32_t NEGOTIATED_WIDTH_X2 = 2;
inline constexpr std::uint32_t NEGOTIATED_WIDTH_ASYM_TX = 4;
inline constexpr std::uint32_t NEGOTIATED_WIDTH_ASYM_RX = 8;

inline constexpr std::uint16_t LANE_ADP_CS_2 = 2;
inline constexpr std::uint32_t LANE_ADP_CS_2_ERRORS_MASK = 0x0000007F;
inline constexpr std::uint32_t LANE_ADP_CS_2_ERRORS_ENABLE_MASK = 0x007F0000;
// The logical layer errors a lane adapter records (bits 6:0), each with its
// enable bit 16 places higher: ordered set, timeout, deskew buffer and
// receiver detect errors.
inline constexpr std::uint32_t LANE_ADP_CS_2_OSE = 1u << 1;
inline constexpr std::uint32_t LANE_ADP_CS_2_TE = 1u << 2;
inline constexpr std::uint32_t LANE_ADP_CS_2_DBE = 1u << 4;
inline constexpr std::uint32_t LANE_ADP_CS_2_RDE = 1u << 5;
inline constexpr unsigned LANE_ADP_CS_2_ENABLE_SHIFT = 16;
struct LaneErrorName {
    const char* name; // as bench files name it
    std::uint32_t bit;
};
inline constexpr LaneErrorName kLaneErrors[] = {
    {"OSE", LANE_ADP_CS_2_OSE}, {"TE", LANE_ADP_CS_2_TE}, {"DBE", LANE_ADP_CS_2_DBE}, {"RDE", LANE_ADP_CS_2_RDE}};
inline constexpr std::uint16_t kLaneCapabilityDwords = 3;

enum class AdapterState : std::uint8_t {
    Disabled = 0,
    Training = 1, // training or lane bonding
    CL0 = 2,
    CL0sTx = 3,
    CL0sRx = 4,
    CL1 = 5,
    CL2 = 6,
    CLd = 7, // nothing connected
};

// A lane past training: in CL0 or a low-power state it leaves for traffic.
constexpr bool LaneTrained(AdapterState state)
{
    return state != AdapterState::Disabled && state != AdapterState::Training && state != AdapterState::CLd;
}

// Current Link Speed codes, one per generation.
struct LinkGeneration {
    unsigned generation;
    std::uint32_t speedCode;
};
inline constexpr LinkGeneration kLinkGenerations[] = {{2, 0x8}, {3, 0x4}, {4, 0x2}};

constexpr std::uint32_t SpeedCodeOf(unsigned generation)
{
    for (const LinkGeneration& known : kLinkGenerations)
        if (known.generation == generation)
            return known.speedCode;
    return 0;
}

inline constexpr RegisterSpec kLaneRegisters[] = {
    {"LANE_ADP_CS_0", LANE_ADP_CS_0, 0},
    {"LANE_ADP_CS_1", LANE_ADP_CS_1,
     LANE_ADP_CS_1_TARGET_SPEED_MASK | LANE_ADP_CS_1_TARGET_WIDTH_MASK | LANE_ADP_CS_1_CL0S_ENABLE |
         LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE | LANE_ADP_CS_1_LD | LANE_ADP_CS_1_LB |
         LANE_ADP_CS_1_PMS},
    {"LANE_ADP_CS_2", LANE_ADP_CS_2, LANE_ADP_CS_2_ERRORS_ENABLE_MASK},
};

} // namespace fabric::regs
