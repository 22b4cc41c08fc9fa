#pragma once
// The two ends of a DP path: the DP routers of the fixture's roles and the
// DP adapters they chose for an adapter pair.
#include "fabrictests/dptunnelling/DPTunnelingTypes.h"

class DPTunneling;
class DPTunnelingAdapter;
class DPTunnelingRouter;

struct DPPathEnds
{
    DPTunnelingRouter& inRouter;
    DPTunnelingRouter& outRouter;
    DPTunnelingAdapter& in;
    DPTunnelingAdapter& out;
};

// Throws the teardown's texts: "DP OUT adapter not found." for a pair other
// than 0 and 1 or no DP OUT adapter, "DP IN adapter not found.", and
// "Internal error getting DP IN/OUT adapter objects".
DPPathEnds DPPathAdaptersOf(const DPTunneling& fixture, DPPathAdapterNumbers adapters);
