#pragma once
// The options with which a test brings its set-up into an enumerated state
// (Tests::initSetup) and with which the set-up enumerates and configures
// links. WaitForRouterReady and DisableTimeSyncDuringEnumeration are the
// connection manager's and passed through unchanged.
#include "fabrictests/setup/ConnectionManagerWords.h"

#include <cstdint>

// What a mismatch between the expected and the active links of a router does
// during enumeration: 0 makes it an error, any other value a warning.
enum class ActiveAdapters : std::uint32_t
{
    Expected = 0,
    Tolerated = 1,
};

// Whether the exerciser (device) router is enumerated after the host.
enum class EnumDeviceRouter : std::uint32_t
{
    Yes = 0,
    No = 1,
    NoButReset = 2,
};

// No skips enumerating the host router (exerciser host set-up) or the hub
// router (exerciser hub set-up), as some tests demand; every other value
// enumerates.
enum class EnumHostRouter : std::uint32_t
{
    Yes = 0,
    No = 1,
};

// 0: initSetup restarts the host interface and runs its whole enumeration;
// any other value (Done): the exerciser set-up counts as initialised already.
enum class ExerciserInit : std::uint32_t
{
    NotDone = 0,
    Done = 1,
};
