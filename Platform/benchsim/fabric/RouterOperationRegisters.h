#pragma once
// Router operations in the router configuration space: 16 data dwords
// (ROUTER_CS_9 to ROUTER_CS_24), the metadata dword (ROUTER_CS_25) and the
// command dword (ROUTER_CS_26), with the opcodes and the fields of each
// operation's metadata.

#include <cstdint>

namespace fabric::regs {

inline constexpr std::uint16_t ROUTER_CS_DATA = 9; // to ROUTER_CS_24
inline constexpr std::uint16_t kRouterOperationDataDwords = 16;
inline constexpr std::uint16_t ROUTER_CS_METADATA = 25;
inline constexpr std::uint16_t ROUTER_CS_COMMAND = 26;

inline constexpr std::uint32_t ROUTER_CS_26_OPCODE_MASK = 0x0000FFFF;
inline constexpr std::uint32_t ROUTER_CS_26_STATUS_MASK = 0x3F000000;
inline constexpr std::uint32_t ROUTER_CS_26_ONS = 1u << 30; // Operation Not Supported
inline constexpr std::uint32_t ROUTER_CS_26_OV = 1u << 31;  // Operation Valid
// What software writes: the router owns Status and ONS.
inline constexpr std::uint32_t ROUTER_CS_26_WRITABLE = ROUTER_CS_26_OPCODE_MASK | ROUTER_CS_26_OV;

enum class RouterOpcode : std::uint16_t {
    QueryDpResource = 0x10,
    AllocateDpResource = 0x11,
    DeallocateDpResource = 0x12,
    ConnectDpOut = 0x13,
    NvmWrite = 0x20,
    NvmAuthenticateWrite = 0x21,
    NvmRead = 0x22,
    NvmSetOffset = 0x23,
    DromRead = 0x24,
    GetNvmSectorSize = 0x25,
    GetPcieDownstreamEntryMapping = 0x30,
    GetCapabilities = 0x31,
    SetCapabilities = 0x32,
    BufferAllocationRequest = 0x33,
    BlockSidebandPortOperations = 0x34,
    UnblockSidebandPortOperations = 0x35,
    GetContainerId = 0x36,
    GetConnectorsInformation = 0x37,
};

// Status values of ROUTER_CS_26.
inline constexpr std::uint32_t ROUTER_OP_SUCCESS = 0;
inline constexpr std::uint32_t ROUTER_OP_FAILED = 1; // also: DP resource not available or not (de)allocated
// A router without NVM: Get NVM Sector Size and NVM Set Offset answer 2, NVM Authenticate Write 3.
inline constexpr std::uint32_t ROUTER_OP_NVM_NOT_IMPLEMENTED = 2;
inline constexpr std::uint32_t ROUTER_OP_AUTHENTICATE_NO_NVM = 3;

// DP resource operations: the DP IN adapter.
inline constexpr std::uint32_t DP_RESOURCE_ADAPTER_MASK = 0x0000003F;

// NVM Read, NVM Set Offset: a dword-aligned byte address; NVM Read's length
// in dwords (0 asks for 16).
inline constexpr std::uint32_t NVM_ADDRESS_MASK = 0x00FFFFFC;
inline constexpr std::uint32_t NVM_LENGTH_MASK = 0x0F000000;
// Get NVM Sector Size answers in the metadata.
inline constexpr std::uint32_t NVM_SECTOR_SIZE_MASK = 0x00FFFFFF;

// DROM Read: a dword-aligned byte address and a size in dwords, echoed.
inline constexpr std::uint32_t DROM_ADDRESS_MASK = 0x00007FFC;
inline constexpr std::uint32_t DROM_SIZE_MASK = 0x000F8000;

// Get PCIe Downstream Entry Mapping: the metadata answer; data dword 0 the
// adapter, data dword 1 the routing IDs.
inline constexpr std::uint32_t PCIE_MAPPING_ENTRY_COUNT_MASK = 0x000000FF;
inline constexpr std::uint32_t PCIE_MAPPING_ENTRY_INDEX_MASK = 0x0000FF00;
inline constexpr std::uint32_t PCIE_MAPPING_NATIVE_LINK = 1u << 0;
inline constexpr std::uint32_t PCIE_MAPPING_ADAPTER_MASK = 0x0000007E;
inline constexpr std::uint32_t PCIE_MAPPING_NON_FPB_ID_MASK = 0x0000FFFF;
inline constexpr std::uint32_t PCIE_MAPPING_FPB_ID_MASK = 0xFFFF0000;

// Get and Set Capabilities. Software writes the index in bits 7:0 (and, for
// Set, Enable in bit 8); Get answers the Max Capability Index in bits 7:0, the
// index asked in 15:8, Supported and Enabled in 30 and 31. Index 0 lists the
// capabilities in data dword 0: bit 2i supported, bit 2i+1 enabled.
inline constexpr std::uint32_t CAPABILITY_INDEX_MASK = 0x000000FF;
inline constexpr std::uint32_t CAPABILITY_SET_ENABLE = 1u << 8;
inline constexpr std::uint32_t CAPABILITY_MAX_INDEX_MASK = 0x000000FF;
inline constexpr std::uint32_t CAPABILITY_ANSWERED_INDEX_MASK = 0x0000FF00;
inline constexpr std::uint32_t CAPABILITY_SUPPORTED = 1u << 30;
inline constexpr std::uint32_t CAPABILITY_ENABLED = 1u << 31;
constexpr std::uint32_t CapabilityListSupported(std::uint32_t index) { return 1u << (2 * index); }
constexpr std::uint32_t CapabilityListEnabled(std::uint32_t index) { return 1u << (2 * index + 1); }
enum class RouterCapability : std::uint8_t {
    HotPlugFailureIndication = 1,
    SequenceBitInNotification = 2,
    BufferAllocationPerUsb4Port = 3,
};

// Buffer Allocation Request: the USB4 port asked about (per-port allocation
// only), the number of parameter dwords answered, and each parameter dword.
inline constexpr std::uint32_t BUFFER_ALLOCATION_ADAPTER_MASK = 0x0000003F;
inline constexpr std::uint32_t BUFFER_ALLOCATION_COUNT_MASK = 0x000000FF;
inline constexpr std::uint32_t BUFFER_PARAMETER_ID_MASK = 0x0000FFFF;
inline constexpr std::uint32_t BUFFER_PARAMETER_VALUE_MASK = 0xFFFF0000;
enum class BufferParameter : std::uint16_t {
    MaxUsb3GenX = 1,
    MinDpAux = 2,
    MinDpMain = 3,
    MaxPcie = 4,
    MaxHostInterface = 5,
    MaxUsb3GenT = 6,
};

} // namespace fabric::regs
