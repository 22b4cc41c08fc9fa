#pragma once
// What the PCIe testers read and write of a link: the LTSSM states a USB4 PCIe
// adapter reports (PCIeServices::getLTSSM), and Link Control at the fixed place
// (configuration dword 20, byte 50h) where the ASPM L1 and retrain testers
// write it, not found through the capability list.
#include <cstdint>

inline constexpr std::uint8_t PCIE_LTSSM_L0 = 6;
inline constexpr std::uint8_t PCIE_LTSSM_L1 = 7;
inline constexpr std::uint8_t PCIE_LTSSM_DISABLED = 9;

inline constexpr unsigned PCIE_LINK_CONTROL_DWORD = 20;
