#pragma once
// ConnectionManager: enumerates routers and sets up lanes, paths, credits and
// time synchronisation. Its process-wide values come first, because the USB4
// helper sets one of them before any connection-manager work runs.

#include <cstdint>

class ConnectionManager
{
public:
    // Written into a router's Notification Timeout field at enumeration.
    static constexpr std::uint8_t NOTIFICATION_TIMEOUT = 255;
    // Milliseconds allowed for a link to reach CL0; the setting "CL0TransitionTimer" replaces it.
    static std::uint64_t TRANSITION_TO_CL0;
    static constexpr std::uint64_t DEFAULT_TRANSITION_TO_CL0 = 6500;
};
