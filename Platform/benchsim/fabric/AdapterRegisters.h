#pragma once
// The adapter configuration space's basic registers (ADP_CS_n), the adapter
// types of ADP_CS_2, and the protocol adapter capability's length per type.

#include <cstdint>

#include "benchsim/fabric/ConfigSpace.h"

namespace fabric::regs {

inline constexpr std::uint16_t ADP_CS_0 = 0;
inline constexpr std::uint32_t ADP_CS_0_VENDOR_ID_MASK = 0x0000FFFF;
inline constexpr std::uint32_t ADP_CS_0_PRODUCT_ID_MASK = 0xFFFF0000;

inline constexpr std::uint16_t ADP_CS_1 = 1;
inline constexpr std::uint32_t ADP_CS_1_NEXT_CAP_MASK = 0x000000FF;
inline constexpr std::uint32_t ADP_CS_1_MAX_COUNTER_SETS_MASK = 0x0007FF00;
inline constexpr std::uint32_t ADP_CS_1_COUNTERS_SUPPORTED = 1u << 19;
// Byte counting: supported (BCS), enabled; its lock with TimeOffsetFromHR Low: supported (LBS), enabled.
inline constexpr std::uint32_t ADP_CS_1_BCS = 1u << 20;
inline constexpr std::uint32_t ADP_CS_1_BYTE_COUNTING = 1u << 21;
inline constexpr std::uint32_t ADP_CS_1_LBS = 1u << 22;
inline constexpr std::uint32_t ADP_CS_1_LOCK_BYTES = 1u << 23;

inline constexpr std::uint16_t ADP_CS_2 = 2;
inline constexpr std::uint32_t ADP_CS_2_TYPE_MASK = 0x00FFFFFF;
// Bits 31:24 of every adapter read 01h.
inline constexpr std::uint32_t ADP_CS_2_HIGH_BYTE_MASK = 0xFF000000;
inline constexpr std::uint32_t ADP_CS_2_HIGH_BYTE = 0x01;

inline constexpr std::uint16_t ADP_CS_3 = 3;
inline constexpr std::uint32_t ADP_CS_3_ADAPTER_NUMBER_MASK = 0x03F00000;
// TBT3-compatible routers' lane adapters.
inline constexpr std::uint32_t ADP_CS_3_TBT3_TOTAL_BUFFERS_MASK = 0x000003FF;
// Set when the adapter dropped a packet with an uncorrectable header error.
inline constexpr std::uint32_t ADP_CS_3_HEC_ERROR = 1u << 29;
// Set when the adapter received a tunnelled packet its link partner sent without a credit for it.
inline constexpr std::uint32_t ADP_CS_3_FLOW_CONTROL_ERROR = 1u << 30;
// Shared Buffering Capable: the lane adapter can lend its shared buffers to paths.
inline constexpr std::uint32_t ADP_CS_3_SBC = 1u << 31;

inline constexpr std::uint16_t ADP_CS_4 = 4;
inline constexpr std::uint32_t ADP_CS_4_NFC_BUFFERS_MASK = 0x000003FF;
inline constexpr std::uint32_t ADP_CS_4_TOTAL_BUFFERS_MASK = 0x3FF00000;
// Plugged: the plug state the adapter last reported in a hot plug event.
inline constexpr std::uint32_t ADP_CS_4_PLUGGED = 1u << 30;
inline constexpr std::uint32_t ADP_CS_4_LOCK = 1u << 31;

inline constexpr std::uint16_t ADP_CS_5 = 5;
inline constexpr std::uint32_t ADP_CS_5_MAX_INPUT_HOPID_MASK = 0x000007FF;
inline constexpr std::uint32_t ADP_CS_5_MAX_OUTPUT_HOPID_MASK = 0x003FF800;
inline constexpr std::uint32_t ADP_CS_5_LINK_CREDITS_MASK = 0x1FC00000;
inline constexpr std::uint32_t ADP_CS_5_HEE = 1u << 29; // HEC Error Enable
inline constexpr std::uint32_t ADP_CS_5_FCEE = 1u << 30; // Flow Control Error Enable
inline constexpr std::uint32_t ADP_CS_5_DHP = 1u << 31;
// The adapter's counts of dropped packets, each the whole dword.
inline constexpr std::uint16_t ADP_CS_6 = 6; // HEC errors
inline constexpr std::uint16_t ADP_CS_8 = 8; // ECC errors

inline constexpr RegisterSpec kAdapterRegisters[] = {
    {"ADP_CS_0", ADP_CS_0, 0},
    {"ADP_CS_1", ADP_CS_1, 0},
    {"ADP_CS_2", ADP_CS_2, 0},
    {"ADP_CS_3", ADP_CS_3, 0},
    {"ADP_CS_4", ADP_CS_4, ADP_CS_4_NFC_BUFFERS_MASK | ADP_CS_4_LOCK},
    {"ADP_CS_5", ADP_CS_5, ADP_CS_5_LINK_CREDITS_MASK | ADP_CS_5_DHP},
};

enum class AdapterType : std::uint32_t {
    Unused = 0x000000,
    Lane = 0x000001,
    HostInterface = 0x000002,
    DpIn = 0x0E0101,
    DpOut = 0x0E0102,
    PcieDown = 0x100101,
    PcieUp = 0x100102,
    Usb3Down = 0x200101,
    Usb3Up = 0x200102,
    Usb3GenTDown = 0x210101,
    Usb3GenTUp = 0x210102,
    DpOutAux = 0x0E0103,
    // Protocol FFh: a vendor's own protocol.
    VendorSpecific = 0xFF0001,
};

// The protocol adapter capability (ID 4) of each protocol adapter type: its
// length in dwords on a version 1 and a version 2 router (a USB3 Gen T adapter's
// own, before the two of each of its Gen T ports).
struct ProtocolAdapterKind {
    AdapterType type;
    const char* name;     // as bench files and `benchsim show` name it
    std::uint16_t dwordsV1;
    std::uint16_t dwordsV2;
};
inline constexpr std::uint32_t ADP_PROTOCOL_CS_0_ENABLE = 1u << 31;
inline constexpr std::uint32_t ADP_DP_CS_0_AUX_ENABLE = 1u << 30;
// The PCIe adapter capability's LTSSM state, read-only, and the codes the bench reports.
inline constexpr std::uint32_t ADP_PCIE_CS_0_LTSSM_MASK = 0x1E000000;
// Read-only: the adapter's internal PCIe port is held in reset (its tunnel is down).
inline constexpr std::uint32_t ADP_PCIE_CS_0_RST = 1u << 19;
inline constexpr std::uint32_t PCIE_LTSSM_DETECT = 0;
inline constexpr std::uint32_t PCIE_LTSSM_POLLING = 1;
inline constexpr std::uint32_t PCIE_LTSSM_L0 = 6;
inline constexpr std::uint32_t PCIE_LTSSM_L1 = 7;
inline constexpr std::uint32_t PCIE_LTSSM_DISABLED = 9;
// DP OUT adapter capability dword 2: the sink's hot plug detect signal (read-only).
inline constexpr std::uint16_t ADP_DP_CS_2 = 2;
inline constexpr std::uint32_t ADP_DP_CS_2_HPD_STATUS = 1u << 6;
inline constexpr std::uint16_t ADP_DP_CS_3 = 3;
// Read-only on the DP OUT adapters of TBT3-compatible routers.
inline constexpr std::uint32_t ADP_DP_CS_3_BIT_8 = 1u << 8;
inline constexpr ProtocolAdapterKind kProtocolAdapterKinds[] = {
    {AdapterType::DpIn, "dpIn", 9, 14},
    {AdapterType::DpOut, "dpOut", 9, 9},
    {AdapterType::PcieDown, "pcieDown", 1, 2},
    {AdapterType::PcieUp, "pcieUp", 1, 2},
    {AdapterType::Usb3Down, "usb3Down", 5, 5},
    {AdapterType::Usb3Up, "usb3Up", 5, 5},
    {AdapterType::Usb3GenTDown, "usb3GenTDown", 2, 2},
    {AdapterType::Usb3GenTUp, "usb3GenTUp", 2, 2},
    {AdapterType::DpOutAux, "dpOutAux", 9, 9},
    {AdapterType::VendorSpecific, "vendorSpecific", 1, 1},
};

constexpr const ProtocolAdapterKind* ProtocolKindOf(AdapterType type)
{
    for (const ProtocolAdapterKind& kind : kProtocolAdapterKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

} // namespace fabric::regs
