#pragma once
// xHCI register layout as the driver and its clients read it: offsets within
// the capability, operational and runtime spaces, and the fields of the
// registers the test services use.
#include <cstdint>

namespace xhci {

// Capability space.
inline constexpr std::uint32_t CAPLENGTH = 0x00; // byte 0 length, bytes 2-3 HCIVERSION
inline constexpr std::uint32_t HCSPARAMS1 = 0x04;
inline constexpr std::uint32_t HCSPARAMS2 = 0x08;
inline constexpr std::uint32_t HCSPARAMS3 = 0x0C;
inline constexpr std::uint32_t HCCPARAMS1 = 0x10;
inline constexpr std::uint32_t DBOFF = 0x14;
inline constexpr std::uint32_t RTSOFF = 0x18;
inline constexpr std::uint32_t HCCPARAMS2 = 0x1C;

inline constexpr std::uint32_t HCSPARAMS1_MAX_SLOTS_MASK = 0x000000FFu;
inline constexpr std::uint32_t HCSPARAMS1_MAX_INTRS_MASK = 0x0007FF00u;
inline constexpr unsigned HCSPARAMS1_MAX_INTRS_SHIFT = 8;
inline constexpr std::uint32_t HCSPARAMS1_MAX_PORTS_MASK = 0xFF000000u;
inline constexpr unsigned HCSPARAMS1_MAX_PORTS_SHIFT = 24;

inline constexpr std::uint32_t HCCPARAMS1_AC64 = 1u << 0;
inline constexpr std::uint32_t HCCPARAMS1_CSZ = 1u << 2;
inline constexpr std::uint32_t HCCPARAMS1_PPC = 1u << 3;
inline constexpr std::uint32_t HCCPARAMS1_MAX_PSA_MASK = 0x0000F000u;
inline constexpr unsigned HCCPARAMS1_MAX_PSA_SHIFT = 12;
inline constexpr std::uint32_t HCCPARAMS1_XECP_MASK = 0xFFFF0000u;
inline constexpr unsigned HCCPARAMS1_XECP_SHIFT = 16;

// Extended capabilities: byte 0 the ID, byte 1 the next pointer in dwords.
inline constexpr std::uint32_t XCAP_ID_MASK = 0x000000FFu;
inline constexpr std::uint32_t XCAP_NEXT_MASK = 0x0000FF00u;
inline constexpr unsigned XCAP_NEXT_SHIFT = 8;
inline constexpr std::uint8_t XCAP_ID_SUPPORTED_PROTOCOL = 2;
// Supported Protocol capability: dword 0 bytes 2 and 3 the minor and major
// revision; dword 2 byte 0 the compatible port offset, byte 1 the count.
inline constexpr std::uint32_t SUPPORTED_PROTOCOL_DWORD2 = 8;
inline constexpr unsigned SUPPORTED_PROTOCOL_MINOR_SHIFT = 16;
inline constexpr unsigned SUPPORTED_PROTOCOL_MAJOR_SHIFT = 24;
inline constexpr std::uint32_t SUPPORTED_PROTOCOL_PORT_OFFSET_MASK = 0x000000FFu;
inline constexpr std::uint32_t SUPPORTED_PROTOCOL_PORT_COUNT_MASK = 0x0000FF00u;
inline constexpr unsigned SUPPORTED_PROTOCOL_PORT_COUNT_SHIFT = 8;
// USB 2 protocol-defined bit of dword 2: the ports support L1.
inline constexpr std::uint32_t SUPPORTED_PROTOCOL_USB2_L1C = 1u << 16;

// Operational space.
inline constexpr std::uint32_t USBCMD = 0x00;
inline constexpr std::uint32_t USBSTS = 0x04;
inline constexpr std::uint32_t PAGESIZE = 0x08;
inline constexpr std::uint32_t CONFIG = 0x38;
inline constexpr std::uint32_t USBCMD_RUN = 1u << 0;
inline constexpr std::uint32_t USBCMD_HCRST = 1u << 1;
inline constexpr std::uint32_t USBCMD_INTE = 1u << 2;
inline constexpr std::uint32_t USBSTS_HCH = 1u << 0;
inline constexpr std::uint32_t USBSTS_CNR = 1u << 11;

// Port register set n (1-based) in the operational space.
inline constexpr std::uint32_t PORT_REGISTERS = 0x400;
inline constexpr std::uint32_t PORT_REGISTER_STRIDE = 0x10;
inline constexpr std::uint32_t PORTSC_OFFSET = 0x0;
inline constexpr std::uint32_t PORTPMSC_OFFSET = 0x4;
inline constexpr std::uint32_t PORTLI_OFFSET = 0x8;
inline constexpr std::uint32_t PortRegister(std::uint32_t port, std::uint32_t offset)
{
    return PORT_REGISTERS + PORT_REGISTER_STRIDE * (port - 1) + offset;
}

// PORTSC.
inline constexpr std::uint32_t PORTSC_CCS = 1u << 0;
inline constexpr std::uint32_t PORTSC_PED = 1u << 1;
inline constexpr std::uint32_t PORTSC_OCA = 1u << 3;
inline constexpr std::uint32_t PORTSC_PR = 1u << 4;
inline constexpr std::uint32_t PORTSC_PLS_MASK = 0x000001E0u;
inline constexpr unsigned PORTSC_PLS_SHIFT = 5;
inline constexpr std::uint32_t PORTSC_PP = 1u << 9;
inline constexpr std::uint32_t PORTSC_SPEED_MASK = 0x00003C00u;
inline constexpr unsigned PORTSC_SPEED_SHIFT = 10;
inline constexpr std::uint32_t PORTSC_PIC_MASK = 0x0000C000u;
inline constexpr std::uint32_t PORTSC_LWS = 1u << 16;
inline constexpr std::uint32_t PORTSC_CSC = 1u << 17;
inline constexpr std::uint32_t PORTSC_PEC = 1u << 18;
inline constexpr std::uint32_t PORTSC_WRC = 1u << 19;
inline constexpr std::uint32_t PORTSC_OCC = 1u << 20;
inline constexpr std::uint32_t PORTSC_PRC = 1u << 21;
inline constexpr std::uint32_t PORTSC_PLC = 1u << 22;
inline constexpr std::uint32_t PORTSC_CEC = 1u << 23;
inline constexpr std::uint32_t PORTSC_CAS = 1u << 24;
inline constexpr std::uint32_t PORTSC_WAKE_MASK = 0x0E000000u; // WCE, WDE, WOE
inline constexpr unsigned PORTSC_WAKE_SHIFT = 25;
inline constexpr std::uint32_t PORTSC_DR = 1u << 30;
inline constexpr std::uint32_t PORTSC_WPR = 1u << 31;
inline constexpr std::uint32_t PORTSC_CHANGE_MASK =
    PORTSC_CSC | PORTSC_PEC | PORTSC_WRC | PORTSC_OCC | PORTSC_PRC | PORTSC_PLC | PORTSC_CEC;
// The bits a read-modify-write keeps so that it changes nothing by accident:
// no change bit acknowledged, the port not disabled, no reset or link write.
inline constexpr std::uint32_t PORTSC_PRESERVE_MASK = PORTSC_PP | PORTSC_PIC_MASK | PORTSC_WAKE_MASK;

// Port link states (PLS).
inline constexpr std::uint32_t PLS_U0 = 0;
inline constexpr std::uint32_t PLS_U1 = 1;
inline constexpr std::uint32_t PLS_U2 = 2;
inline constexpr std::uint32_t PLS_U3 = 3;
inline constexpr std::uint32_t PLS_DISABLED = 4;
inline constexpr std::uint32_t PLS_RX_DETECT = 5;
inline constexpr std::uint32_t PLS_INACTIVE = 6;
inline constexpr std::uint32_t PLS_POLLING = 7;
inline constexpr std::uint32_t PLS_RECOVERY = 8;
inline constexpr std::uint32_t PLS_HOT_RESET = 9;
inline constexpr std::uint32_t PLS_COMPLIANCE = 10;
inline constexpr std::uint32_t PLS_TEST_MODE = 11;
inline constexpr std::uint32_t PLS_RESUME = 15;

// Protocol speed IDs of the default speed table.
inline constexpr std::uint32_t PSIV_FULL = 1;
inline constexpr std::uint32_t PSIV_LOW = 2;
inline constexpr std::uint32_t PSIV_HIGH = 3;
inline constexpr std::uint32_t PSIV_GEN1X1 = 4;
inline constexpr std::uint32_t PSIV_GEN2X1 = 5;
inline constexpr std::uint32_t PSIV_GEN1X2 = 6;
inline constexpr std::uint32_t PSIV_GEN2X2 = 7;

// PORTPMSC of a USB 2 port.
inline constexpr std::uint32_t PORTPMSC_L1S_MASK = 0x00000007u;
inline constexpr std::uint32_t PORTPMSC_RWE = 1u << 3;
inline constexpr std::uint32_t PORTPMSC_BESL_MASK = 0x000000F0u;
inline constexpr unsigned PORTPMSC_BESL_SHIFT = 4;
inline constexpr std::uint32_t PORTPMSC_L1_SLOT_MASK = 0x0000FF00u;
inline constexpr unsigned PORTPMSC_L1_SLOT_SHIFT = 8;
inline constexpr std::uint32_t PORTPMSC_HLE = 1u << 16;
inline constexpr std::uint32_t PORTPMSC_TEST_MODE_MASK = 0xF0000000u;
inline constexpr unsigned PORTPMSC_TEST_MODE_SHIFT = 28;
// PORTPMSC of a USB 3 port.
inline constexpr std::uint32_t PORTPMSC_U1_TIMEOUT_MASK = 0x000000FFu;
inline constexpr std::uint32_t PORTPMSC_U2_TIMEOUT_MASK = 0x0000FF00u;
inline constexpr unsigned PORTPMSC_U2_TIMEOUT_SHIFT = 8;
inline constexpr std::uint32_t PORTPMSC_FLA = 1u << 16;
// L1 status values.
inline constexpr std::uint32_t L1S_SUCCESS = 1;
inline constexpr std::uint32_t L1S_NOT_YET = 2;
inline constexpr std::uint32_t L1S_NOT_SUPPORTED = 3;
inline constexpr std::uint32_t L1S_TIMEOUT = 4;

// PORTLI of a USB 3 port.
inline constexpr std::uint32_t PORTLI_ERROR_COUNT_MASK = 0x0000FFFFu;
inline constexpr std::uint32_t PORTLI_RX_LANES_MASK = 0x000F0000u;
inline constexpr unsigned PORTLI_RX_LANES_SHIFT = 16;
inline constexpr std::uint32_t PORTLI_TX_LANES_MASK = 0x00F00000u;
inline constexpr unsigned PORTLI_TX_LANES_SHIFT = 20;

// Runtime space.
inline constexpr std::uint32_t MFINDEX = 0x00;
inline constexpr std::uint32_t MFINDEX_MASK = 0x00003FFFu;

} // namespace xhci
