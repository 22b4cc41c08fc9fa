#pragma once
// The sideband mailbox of the USB4 port capability (PORT_CS_1 and the data
// dwords PORT_CS_2 to PORT_CS_17), the targets it reaches, the sideband
// registers of a target and the port operations run through its Opcode and
// Metadata registers.

#include <cstdint>

namespace fabric::regs {

// PORT_CS_1, the mailbox dword.
inline constexpr std::uint32_t PORT_CS_1_ADDRESS_MASK = 0x000000FF;
inline constexpr std::uint32_t PORT_CS_1_LENGTH_MASK = 0x0000FF00;
inline constexpr std::uint32_t PORT_CS_1_TARGET_MASK = 0x00070000;
inline constexpr std::uint32_t PORT_CS_1_RETIMER_INDEX_MASK = 0x00F00000;
inline constexpr std::uint32_t PORT_CS_1_WNR = 1u << 24;
inline constexpr std::uint32_t PORT_CS_1_NR = 1u << 25; // No Response
inline constexpr std::uint32_t PORT_CS_1_RC = 1u << 26; // Result Code: unsuccessful
inline constexpr std::uint32_t PORT_CS_1_PND = 1u << 31; // Pending
inline constexpr std::uint32_t PORT_CS_1_WRITABLE = PORT_CS_1_ADDRESS_MASK | PORT_CS_1_LENGTH_MASK |
                                                    PORT_CS_1_TARGET_MASK | PORT_CS_1_RETIMER_INDEX_MASK |
                                                    PORT_CS_1_WNR | PORT_CS_1_PND;
inline constexpr std::uint16_t PORT_CS_DATA = 2; // to PORT_CS_17
inline constexpr std::uint32_t kSidebandDataBytes = 64;

enum class SidebandTarget : std::uint8_t {
    Router = 0,      // the port's own sideband registers
    LinkPartner = 1, // the port at the far end of the link
    Retimer = 2,     // an Addressed RT transaction with the re-timer index
    NearEndCableRetimer = 6,
    FarEndCableRetimer = 7,
};
const char* SidebandTargetName(std::uint8_t target);

// Sideband registers (numbers in a target's register space).
inline constexpr std::uint8_t SB_VENDOR_ID = 0;
inline constexpr std::uint8_t SB_PRODUCT_ID = 1;
inline constexpr std::uint8_t SB_LRD_TUNING = 7;
inline constexpr std::uint8_t SB_OPCODE = 8;
inline constexpr std::uint8_t SB_METADATA = 9;
inline constexpr std::uint8_t SB_LINK_CONFIGURATION = 12;
inline constexpr std::uint8_t SB_GEN4_TXFFE = 14;
inline constexpr std::uint8_t SB_DATA = 18;

// Link Configuration: what the port requested and what the two ends decided
// when the link last trained (LinkConfiguration.h computes it). Byte 0: the
// decisions; byte 1: the port's requests; byte 2: what the port supports and,
// on version 2 routers, its asymmetric requests. Other bits are reserved.
inline constexpr std::uint32_t LINK_CONF_ENABLING_DECISION_LANE0 = 1u << 0;
inline constexpr std::uint32_t LINK_CONF_ENABLING_DECISION_LANE1 = 1u << 1;
inline constexpr std::uint32_t LINK_CONF_ASYMMETRIC_DECISION_TX = 1u << 2;
inline constexpr std::uint32_t LINK_CONF_ASYMMETRIC_DECISION_RX = 1u << 3;
inline constexpr std::uint32_t LINK_CONF_ENABLING_REQUEST_LANE0 = 1u << 8;
inline constexpr std::uint32_t LINK_CONF_ENABLING_REQUEST_LANE1 = 1u << 9;
inline constexpr std::uint32_t LINK_CONF_GEN3_SUPPORT = 1u << 13;
inline constexpr std::uint32_t LINK_CONF_RS_FEC_REQUEST_GEN2 = 1u << 14;
inline constexpr std::uint32_t LINK_CONF_RS_FEC_REQUEST_GEN3 = 1u << 15;
inline constexpr std::uint32_t LINK_CONF_USB4_SIDEBAND_CHANNEL = 1u << 16;
inline constexpr std::uint32_t LINK_CONF_TBT3_SPEEDS = 1u << 17;
inline constexpr std::uint32_t LINK_CONF_GEN4_SUPPORT = 1u << 18;
inline constexpr std::uint32_t LINK_CONF_ASYMMETRIC_SUPPORT_3TX = 1u << 19;
inline constexpr std::uint32_t LINK_CONF_ASYMMETRIC_SUPPORT_3RX = 1u << 20;
inline constexpr std::uint32_t LINK_CONF_REQUEST_ASYMMETRIC_TX = 1u << 21;
inline constexpr std::uint32_t LINK_CONF_REQUEST_ASYMMETRIC_RX = 1u << 22;
// Byte 2 of a version 1 router is reserved.
inline constexpr std::uint32_t LINK_CONF_VERSION2_FIELDS = 0x007C0000;
inline constexpr std::uint8_t kLinkConfigurationBytes = 3;

// Gen 4 TxFFE: the Gen 4 presets, which the bench does not model (its links
// train at Gen 2 and Gen 3); every bit reads 0.
inline constexpr std::uint8_t kGen4TxFfeBytes = 4;

// The registers the bench models, with their size in bytes, whether software
// writes them and whether only the ports of version 2 routers have them. Any
// other register reads zeros and refuses writes.
struct SidebandRegisterSpec {
    std::uint8_t number;
    const char* name;
    std::uint8_t bytes;
    bool writable;
    bool version2Only = false;
};
inline constexpr SidebandRegisterSpec kSidebandRegisters[] = {
    {SB_VENDOR_ID, "Vendor ID", 4, false},
    {SB_PRODUCT_ID, "Product ID", 4, false},
    {SB_LRD_TUNING, "LRD Tuning", 4, true, true},
    {SB_OPCODE, "Opcode", 4, true},
    {SB_METADATA, "Metadata", 4, true},
    {SB_LINK_CONFIGURATION, "Link Configuration", kLinkConfigurationBytes, false},
    {SB_GEN4_TXFFE, "Gen 4 TxFFE", kGen4TxFfeBytes, false},
    {SB_DATA, "Data", 64, true},
};

constexpr const SidebandRegisterSpec* SidebandRegisterOf(std::uint8_t number)
{
    for (const SidebandRegisterSpec& spec : kSidebandRegisters)
        if (spec.number == number)
            return &spec;
    return nullptr;
}

// Port operations: four ASCII characters, the first in the low byte, in the
// Opcode register; it reads 0 when the operation succeeded, or a result.
constexpr std::uint32_t PortOpcode(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}
inline constexpr std::uint32_t PORT_OP_ROUTER_OFFLINE = PortOpcode("LSEN");
inline constexpr std::uint32_t PORT_OP_READ_LANE_MARGINING_CAP = PortOpcode("RDCP");
inline constexpr std::uint32_t PORT_OP_ENUMERATE_RETIMERS = PortOpcode("ENUM");
inline constexpr std::uint32_t PORT_OP_SUCCESS = 0;
inline constexpr std::uint32_t PORT_OP_NOT_COMPLETED = PortOpcode("ERR ");
inline constexpr std::uint32_t PORT_OP_NOT_SUPPORTED = PortOpcode("!CMD");
// Router Offline Mode's metadata: 0 enters offline mode, 1 leaves it.
inline constexpr std::uint32_t ROUTER_OFFLINE_LEAVE = 1u << 0;

} // namespace fabric::regs
