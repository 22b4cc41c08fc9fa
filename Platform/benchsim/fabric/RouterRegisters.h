/*
 * Gives the router's basic configuration dwords their numbers and their field masks, then lists
 * those dwords in kRouterRegisters with the bits of each that are writable. The numbers count
 * dwords, not bytes, and each mask is already in place within its dword, so a field is read by
 * masking and shifting. A field constant alone changes no access rule: a new writable field must
 * also be added to its dword's mask in the table.
 */
#pragma once
// The router configuration space's basic registers (ROUTER_CS_n).

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/RouterOperationRegisters.h"

namespace fabric::regs {

inline constexpr std::uint16_t ROUTER_CS_0 = 0;
inline constexpr std::uint32_t ROUTER_CS_0_VENDOR_ID_MASK = 0x0000FFFF;
inline constexpr std::uint32_t ROUTER_CS_0_PRODUCT_ID_MASK = 0xFFFF0000;

// Depth is the one field of this dword that the table makes writable. It takes bits 22:20, so
// depth 3 is held as 0x00300000. The two adapter fields are six bits wide, so adapter numbers up
// to 63 fit.
inline constexpr std::uint16_t ROUTER_CS_1 = 1;
inline constexpr std::uint32_t ROUTER_CS_1_NEXT_CAP_MASK = 0x000000FF;
inline constexpr std::uint32_t ROUTER_CS_1_UPSTREAM_ADAPTER_MASK = 0x00003F00;
inline constexpr std::uint32_t ROUTER_CS_1_MAX_ADAPTER_MASK = 0x000FC000;
inline constexpr std::uint32_t ROUTER_CS_1_DEPTH_MASK = 0x00700000;
inline constexpr std::uint32_t ROUTER_CS_1_REVISION_ID_MASK = 0xFF000000;

// The ID is split over two dwords, with Valid sharing the upper one: ID 0x100000003 with Valid set
// is 0x00000003 here and 0x80000001 in ROUTER_CS_3.
inline constexpr std::uint16_t ROUTER_CS_2 = 2; // Topology ID, bits 31:0
inline constexpr std::uint16_t ROUTER_CS_3 = 3;
inline constexpr std::uint32_t ROUTER_CS_3_TOPOLOGY_ID_HIGH_MASK = 0x00FFFFFF; // Topology ID, bits 55:32
inline constexpr std::uint32_t ROUTER_CS_3_VALID = 1u << 31;

// The timeout has eight bits, so 255 is the longest. The connection manager's version is writable,
// while the router's own version in the top byte is read-only.
inline constexpr std::uint16_t ROUTER_CS_4 = 4;
inline constexpr std::uint32_t ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK = 0x000000FF; // milliseconds
inline constexpr std::uint32_t ROUTER_CS_4_CM_USB4_VERSION_MASK = 0x0000FF00;
inline constexpr std::uint32_t ROUTER_CS_4_USB4_VERSION_MASK = 0xFF000000;
// Field values before shifting: version 2.0 reads as 0x40000000 in the router's field and as
// 0x00004000 in the connection manager's.
inline constexpr std::uint32_t USB4_VERSION_1_0 = 0x20;
inline constexpr std::uint32_t USB4_VERSION_2_0 = 0x40;

// Software's requests to the router. The table lists these eight bits one by one, and the rest of
// the dword is read-only.
inline constexpr std::uint16_t ROUTER_CS_5 = 5;
inline constexpr std::uint32_t ROUTER_CS_5_SLP = 1u << 0;
inline constexpr std::uint32_t ROUTER_CS_5_WOP = 1u << 1;
inline constexpr std::uint32_t ROUTER_CS_5_WOU = 1u << 2;
inline constexpr std::uint32_t ROUTER_CS_5_WOD = 1u << 3;
inline constexpr std::uint32_t ROUTER_CS_5_PTO = 1u << 24;
inline constexpr std::uint32_t ROUTER_CS_5_UTO = 1u << 25;
inline constexpr std::uint32_t ROUTER_CS_5_HSGT = 1u << 28;
inline constexpr std::uint32_t ROUTER_CS_5_CV = 1u << 31;

// The router's side of the exchange: the table's mask for this dword is 0, so software can read
// these bits but not change them.
inline constexpr std::uint16_t ROUTER_CS_6 = 6;
inline constexpr std::uint32_t ROUTER_CS_6_SLPR = 1u << 0;
inline constexpr std::uint32_t ROUTER_CS_6_TNS = 1u << 1;
inline constexpr std::uint32_t ROUTER_CS_6_RR = 1u << 24;
inline constexpr std::uint32_t ROUTER_CS_6_CR = 1u << 25;

// The router's UUID: ROUTER_CS_7 its upper half, ROUTER_CS_8 its lower half.
inline constexpr std::uint16_t ROUTER_CS_7 = 7;
inline constexpr std::uint16_t ROUTER_CS_8 = 8;

// ROUTER_CS_9 to ROUTER_CS_26: router operations (RouterOperationRegisters.h).

inline constexpr RegisterSpec kRouterRegisters[] = {
    {"ROUTER_CS_0", ROUTER_CS_0, 0},
    {"ROUTER_CS_1", ROUTER_CS_1, ROUTER_CS_1_DEPTH_MASK},
    {"ROUTER_CS_2", ROUTER_CS_2, 0xFFFFFFFF},
    {"ROUTER_CS_3", ROUTER_CS_3, ROUTER_CS_3_TOPOLOGY_ID_HIGH_MASK | ROUTER_CS_3_VALID},
    {"ROUTER_CS_4", ROUTER_CS_4, ROUTER_CS_4_NOTIFICATION_TIMEOUT_MASK | ROUTER_CS_4_CM_USB4_VERSION_MASK},
    {"ROUTER_CS_5", ROUTER_CS_5,
     ROUTER_CS_5_SLP | ROUTER_CS_5_WOP | ROUTER_CS_5_WOU | ROUTER_CS_5_WOD | ROUTER_CS_5_PTO | ROUTER_CS_5_UTO |
         ROUTER_CS_5_HSGT | ROUTER_CS_5_CV},
    {"ROUTER_CS_6", ROUTER_CS_6, 0},
    {"ROUTER_CS_7", ROUTER_CS_7, 0},
    {"ROUTER_CS_8", ROUTER_CS_8, 0},
    {"ROUTER_CS_9", 9, 0xFFFFFFFF},   {"ROUTER_CS_10", 10, 0xFFFFFFFF}, {"ROUTER_CS_11", 11, 0xFFFFFFFF},
    {"ROUTER_CS_12", 12, 0xFFFFFFFF}, {"ROUTER_CS_13", 13, 0xFFFFFFFF}, {"ROUTER_CS_14", 14, 0xFFFFFFFF},
    {"ROUTER_CS_15", 15, 0xFFFFFFFF}, {"ROUTER_CS_16", 16, 0xFFFFFFFF}, {"ROUTER_CS_17", 17, 0xFFFFFFFF},
    {"ROUTER_CS_18", 18, 0xFFFFFFFF}, {"ROUTER_CS_19", 19, 0xFFFFFFFF}, {"ROUTER_CS_20", 20, 0xFFFFFFFF},
    {"ROUTER_CS_21", 21, 0xFFFFFFFF}, {"ROUTER_CS_22", 22, 0xFFFFFFFF}, {"ROUTER_CS_23", 23, 0xFFFFFFFF},
    {"ROUTER_CS_24", 24, 0xFFFFFFFF}, {"ROUTER_CS_25", ROUTER_CS_METADATA, 0xFFFFFFFF},
    {"ROUTER_CS_26", ROUTER_CS_COMMAND, ROUTER_CS_26_WRITABLE},
};

} // namespace fabric::regs
