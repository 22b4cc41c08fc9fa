#pragma once
// The LTSSM states a USB4 PCIe adapter reports (PCIeServices::getLTSSM) that
// the PCIe testers look for.
#include <cstdint>

inline constexpr std::uint8_t PCIE_LTSSM_L0 = 6;
inline constexpr std::uint8_t PCIE_LTSSM_L1 = 7;
inline constexpr std::uint8_t PCIE_LTSSM_DISABLED = 9;
