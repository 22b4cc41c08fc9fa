#pragma once
// The Notification Timeout values TD 6.005 tries (ROUTER_CS_4 bits 7:0, in
// milliseconds) and how its log names each.
#include "groundwork/SafeString.h"

#include <array>
#include <cstdint>

inline constexpr std::uint8_t kDefaultNotificationTimeout = 0x0A;
inline constexpr std::uint8_t kMinimumNotificationTimeout = 0x01;
inline constexpr std::uint8_t kMaximumNotificationTimeout = 0xFF;
// In the order the test runs them.
inline constexpr std::array<std::uint8_t, 3> kNotificationTimeoutIterations{
    kDefaultNotificationTimeout, kMinimumNotificationTimeout, kMaximumNotificationTimeout};

// "Default Timeout: 0x0A", "Minimum Timeout: 0x01", "Maximum Timeout: 0xFF", else "Timeout: 0x%02X".
CSafeString DescribeNotificationTimeout(std::uint8_t timeout);
