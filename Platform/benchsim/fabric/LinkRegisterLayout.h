#pragma once
// Where a lane adapter's link registers lie in its adapter configuration
// space: the lane adapter capability's two dwords and, on lane 0, the USB4
// port capability's status and control dwords.

#include <cstdint>

#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb4PortRegisters.h"

namespace fabric::regs {

inline constexpr std::uint16_t kLaneSupportDword = model::kLaneCapability + LANE_ADP_CS_0;
inline constexpr std::uint16_t kLaneControlDword = model::kLaneCapability + LANE_ADP_CS_1;
inline constexpr std::uint16_t kLaneErrorsDword = model::kLaneCapability + LANE_ADP_CS_2;
inline constexpr std::uint16_t kPortStatusDword = model::kUsb4PortCapability + PORT_CS_18;
inline constexpr std::uint16_t kPortControlDword = model::kUsb4PortCapability + PORT_CS_19;

} // namespace fabric::regs
