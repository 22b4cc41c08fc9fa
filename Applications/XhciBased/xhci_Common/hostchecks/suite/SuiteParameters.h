#pragma once
// Entry points a suite calls by name to ask the operator for, or read from
// the device under test, values later functions take as parameters, and to
// tell the operator which other suites to run. Every argument arrives as a
// 64-bit value (an address for an output); 1 when the suite may go on.
#include <cstdint>

extern "C" {
// The hub's user-inaccessible ports as the operator declares them: bit n-1 for port n.
std::uint32_t ZelCommon_GetEmbeddedMask(std::uint64_t ports, std::int32_t* mask);
std::uint32_t ZelCommon_GetNumberOfRetimers(std::uint8_t* parent, std::uint8_t* cable, std::uint8_t* device);
// The hub's port count; the selector (a mask over speeds: 7 USB 2, 120
// Enhanced SuperSpeed, 127 any) says at which speeds the hub may run.
std::uint32_t ZelCommon_GetNumberOfPorts(std::uint8_t* count, std::uint64_t speedSelector);
std::uint32_t ZelCommon_DisplayOtherTestsToRun();
}
