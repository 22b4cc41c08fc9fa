#pragma once
// The connection manager's enumeration and lane-bonding words that the set-up
// and the procedures pass through unchanged. The connection manager defines
// them (with these underlying types); declaring them here lets the set-up's
// headers name them.
#include <cstdint>

// 0: router enumeration waits for Router Ready; any other value: it does not.
enum WaitForRouterReady : std::uint32_t;
// 0: enumeration disables the router's time sync; any other value leaves it.
enum DisableTimeSyncDuringEnumeration : std::uint32_t;
// 0 bond and require success (BondAndRequireSuccess), 1 bond and only warn,
// 2 do not bond (DontBond).
enum LaneBonding : std::int32_t;
