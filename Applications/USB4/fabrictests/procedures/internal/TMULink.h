#pragma once
// The routers and lane adapters of one TMU switch: the link from a DFP
// (upstream) router's port to a UFP (downstream) router's upstream adapter,
// and in the hub-DFP set-ups also the link from the host router's port to the
// DFP router's upstream adapter. Both forms of the switch write through it.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <chrono>
#include <cstdint>

inline constexpr char const* kHostRouteText = "0 0 0 0 0 0 0";

// Frequency measurement window and averaging constant of a TMU mode.
struct TmuParameters
{
    std::uint16_t window;
    std::uint8_t averaging;
};
inline constexpr TmuParameters kLowResParameters{30, 4};
inline constexpr TmuParameters kHiFiParameters{800, 8};
inline constexpr std::uint16_t kLowResInterval = 1000;
inline constexpr std::uint16_t kHiFiInterval = 16;
inline constexpr auto kConvergeWait = std::chrono::milliseconds(50);

struct TmuLink
{
    // Finds the ports and upstream adapters; hub-DFP set-ups are 9 and 11.
    static TmuLink Between(SETUP_TYPE type, sv_wrapper dfpRoute, sv_wrapper ufpRoute);

    // Time disruption on the UFP router, the DFP router, then the host router (hub-DFP).
    void disrupt(bool on) const;
    // Disable time sync on the UFP upstream and DFP port, then the DFP upstream and host port (hub-DFP).
    void disableTimeSync() const;
    // Time sync back on at the DFP port, then the UFP upstream; hostLink: at the
    // host port, then the DFP upstream.
    void timeSyncOn(bool hostLink) const;

    CSafeString dfp;
    CSafeString ufp;
    CSafeString host;
    std::uint8_t dfpPort = 0;
    std::uint8_t ufpUpstream = 0;
    std::uint8_t hostPort = 0;
    std::uint8_t dfpUpstream = 0;
    bool hub = false;
};

// Bits 13:8 of the router's dword 1.
std::uint8_t UpstreamAdapterOf(CSafeString const& route);
