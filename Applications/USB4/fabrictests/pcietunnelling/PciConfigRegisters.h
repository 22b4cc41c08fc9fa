#pragma once
// What the chapter 11 tests read and write of a PCI function's configuration
// space outside the capability walks: header dwords by index, the fields of
// them they judge, and the registers of the PCI Express capability they name
// by their index in it.
#include <cstdint>

// Header dwords.
inline constexpr unsigned PCI_IDENTITY_DWORD = 0; // device ID in bits 31:16, vendor ID in 15:0
inline constexpr unsigned PCI_COMMAND_DWORD = 1;
inline constexpr unsigned PCI_CACHE_LINE_DWORD = 3; // with the header type in bits 23:16
inline constexpr unsigned PCI_HEADER_TYPE_DWORD = 3;
inline constexpr unsigned PCI_BAR0_DWORD = 4;
inline constexpr unsigned PCI_BAR1_DWORD = 5;
inline constexpr unsigned PCI_BUS_NUMBERS_DWORD = 6;
inline constexpr unsigned PCI_INTERRUPT_DWORD = 15; // interrupt line and pin, Bridge Control above

// What a read of a function that does not answer gives.
inline constexpr std::uint32_t PCI_NO_FUNCTION = 0xFFFFFFFF;

// Command: Memory Space Enable and Bus Master Enable.
inline constexpr std::uint32_t PCI_COMMAND_MEMORY_AND_MASTER = 0x6;
// Dword 3: the header type without the multi-function bit; 1 is a bridge.
inline constexpr unsigned PCI_HEADER_TYPE_SHIFT = 16;
inline constexpr std::uint32_t PCI_HEADER_TYPE_MASK = 0x7F;
inline constexpr std::uint32_t PCI_HEADER_TYPE_BRIDGE = 1;
// Dword 6 of a bridge.
inline constexpr unsigned PCI_SECONDARY_BUS_SHIFT = 8;
inline constexpr unsigned PCI_SUBORDINATE_BUS_SHIFT = 16;
inline constexpr std::uint32_t PCI_BUS_NUMBER_MASK = 0xFF;

// Registers of the PCI Express capability by dword index in it.
inline constexpr unsigned PCIE_CAPABILITIES_INDEX = 0;
inline constexpr unsigned PCIE_DEVICE_CAPABILITIES_INDEX = 1;
inline constexpr unsigned PCIE_LINK_CAPABILITIES_INDEX = 3;
// The device/port type in dword 0 of the capability.
inline constexpr unsigned PCIE_PORT_TYPE_SHIFT = 20;
inline constexpr std::uint32_t PCIE_PORT_TYPE_MASK = 0xF;
inline constexpr unsigned PCIE_TYPE_ROOT_PORT = 4;
inline constexpr unsigned PCIE_TYPE_UPSTREAM_PORT = 5;
inline constexpr unsigned PCIE_TYPE_DOWNSTREAM_PORT = 6;

inline constexpr unsigned PcieDevicePortType(std::uint32_t capabilityDword0)
{
    return (capabilityDword0 >> PCIE_PORT_TYPE_SHIFT) & PCIE_PORT_TYPE_MASK;
}

inline constexpr bool IsRootOrSwitchPort(unsigned portType)
{
    return portType == PCIE_TYPE_ROOT_PORT || portType == PCIE_TYPE_UPSTREAM_PORT ||
           portType == PCIE_TYPE_DOWNSTREAM_PORT;
}

// Slot Control and Link Control where the tests write them: at the fixed
// dwords they hold when the PCI Express capability begins at 0x40.
inline constexpr unsigned PCIE_SLOT_CONTROL_DWORD = 22;
inline constexpr std::uint32_t PCIE_SLOT_DLL_STATE_CHANGED_ENABLE = 0x1000;
// Link Control's ASPM Control field.
inline constexpr std::uint32_t PCIE_LINK_CONTROL_ASPM = 0x3;
// Bridge Control's Secondary Bus Reset, in dword 15.
inline constexpr std::uint32_t PCI_SECONDARY_BUS_RESET = 0x400000;
