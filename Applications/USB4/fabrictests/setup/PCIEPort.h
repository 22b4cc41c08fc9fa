#pragma once
// One PCI function of the host's tree behind a tunnelled link, with the
// standard header read when the record was made and the functions found on
// the buses below it. Copies are deep; parent is compared, never owned.
#include <array>
#include <cstdint>
#include <vector>

// Port types (the PCI Express capability's device/port type).
inline constexpr std::uint32_t PCIE_PORT_ENDPOINT = 0;
inline constexpr std::uint32_t PCIE_PORT_LEGACY_ENDPOINT = 1;
// No PCI Express capability, or a type not listed here.
inline constexpr std::uint32_t PCIE_PORT_NONE = 2;
inline constexpr std::uint32_t PCIE_PORT_ROOT_PORT = 4;
inline constexpr std::uint32_t PCIE_PORT_UPSTREAM = 5;
inline constexpr std::uint32_t PCIE_PORT_DOWNSTREAM = 6;
inline constexpr std::uint32_t PCIE_PORT_PCIE_TO_PCI_BRIDGE = 7;
inline constexpr std::uint32_t PCIE_PORT_PCI_TO_PCIE_BRIDGE = 8;
inline constexpr std::uint32_t PCIE_PORT_RC_INTEGRATED_ENDPOINT = 9;

struct PCIEPort
{
    std::uint8_t bus = 0;
    std::uint8_t device : 5 = 0;
    std::uint8_t function : 3 = 0;
    std::uint32_t portType = PCIE_PORT_NONE;
    // Dwords 0 to 15 of the function's configuration space.
    std::array<std::uint32_t, 16> header{};
    std::vector<PCIEPort> children;
    // Set only for functions with a PCI Express capability.
    const PCIEPort* parent = nullptr;
};

// Fields, headers, children (recursively, in order) and parent addresses equal.
bool operator==(const PCIEPort& a, const PCIEPort& b);
