#pragma once
// Data frames on the host interface's data rings. A frame software puts on
// transmit ring n enters the host router at its host interface adapter with
// HopID n and follows the path entries it meets: each valid entry sends it
// out of its output adapter with its output HopID, across the link to the
// adapter facing it, until an entry sends it out of the host interface
// adapter, where it arrives on the receive ring of that HopID. A path turns
// round at a router whose entry leaves by the adapter it came in on (the far
// end of a loopback path). What a path cannot carry (an entry not valid, a
// link not trained, an adapter the model does not tunnel through) is dropped
// and logged. The device router next to the host counts the packets each of
// its path entries forwards. Each router holds a packet for its forwarding time
// before it sends it on, and each link crossing goes into the log at its time;
// the frame reaches its receive ring at once (the times lie a few microseconds
// ahead at most).

#include <cstdint>
#include <string>

#include "benchsim/hostif/RingPeer.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class Fabric;

extern const FaultSwitch kLoopbackCorrupts;
extern const FaultSwitch kForwardingDropsPacket;
extern const FaultSwitch kForwardingSlow;
extern const FaultSwitch kForwardingJitter;

// Runs under the fabric's lock.
void CarryDataFrame(Fabric& fabric, const hostif::TransmitFrame& frame, Clock::time_point now);
// A frame entering `entry` with a HopID (from a host interface ring or from the exerciser across
// a link), carried as above; `what` names it where it is dropped.
void CarryFrame(Fabric& fabric, const Adapter& entry, std::uint32_t entryHopId, const hostif::TransmitFrame& frame,
                const std::string& what, Clock::time_point now);

} // namespace fabric
