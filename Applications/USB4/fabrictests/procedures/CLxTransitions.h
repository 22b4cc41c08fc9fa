#pragma once
// A link into a low-power CLx state and back to CL0, through the CLx enables
// and PM Secondary of the two lane adapters that face each other across it
// (upstream: the first route and adapter given).
#include "groundwork/SvWrapper.h"

#include <cstdint>

enum CLxSTATE : std::uint8_t
{
    CLX_STATE_CL0S = 0,
    CLX_STATE_CL1 = 1,
    CLX_STATE_CL2 = 2,
};

// False, with a log line, when a precondition failed.
bool transitionToCLxState(CLxSTATE state, sv_wrapper upstreamRoute, sv_wrapper downstreamRoute,
                          std::uint8_t upstreamAdapter, std::uint8_t downstreamAdapter);
// True when the downstream adapter is back in CL0.
bool transitionFromCLxState(sv_wrapper upstreamRoute, sv_wrapper downstreamRoute, std::uint8_t upstreamAdapter,
                            std::uint8_t downstreamAdapter);
// "CL0s", "CL1", "CL2"; throws for another value.
const char* getCLXStateString(CLxSTATE state);
