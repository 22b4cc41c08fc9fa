#pragma once
// The low-power states of one link (CL0s, CL1, CL2). The link enters the
// deepest state both ends enable once it has carried no traffic for a while,
// initiated by its PM primary end, or at once when an end's request is
// acknowledged; it leaves it for CL0 when a packet crosses it (initiated by
// the end that sends it) or the enables change (by the end written). Each
// entry and exit is recorded with its initiator (ClxRecords.h).

#include <functional>
#include <optional>

#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kClxExitFails;
extern const FaultSwitch kClxNoIdleEntry;
extern const FaultSwitch kClxExitLeftToPartner;

// A low-power state the link is in, who initiated it and since when.
struct LowPowerEntry {
    regs::AdapterState state = regs::AdapterState::CL1;
    bool upstreamEnd = false;
    Clock::time_point at{};
};

class LinkPower
{
public:
    // Takes each entry and exit, stamped with the time it happened.
    using Recorder = std::function<void(const ClxRecord& record, Clock::time_point when)>;
    explicit LinkPower(Recorder recorder);

    // The link trained: it is in CL0 with no state allowed until told.
    void reset(Clock::time_point now);
    // The deepest state the link may enter now (CL0sTx standing for CL0s),
    // or none; `primaryUpstream`: the upstream-facing end is the PM primary,
    // which initiates idle entries; `writerUpstream`: the end whose write
    // changed the enables. `exitFails`: a link that has entered a state never
    // leaves it; `idleEntryFails`: the PM primary never initiates an idle entry
    // (requests still enter).
    void allow(std::optional<regs::AdapterState> deepest, bool primaryUpstream, bool writerUpstream,
               Clock::time_point now, bool exitFails, bool idleEntryFails = false);
    // A packet sent by the upstream-facing end (else the downstream-facing one).
    void traffic(bool senderUpstream, Clock::time_point now, bool exitFails);
    // An end's request for `state` its partner acknowledged: entered at once.
    void request(regs::AdapterState state, bool requesterUpstream, Clock::time_point now, bool exitFails);
    // Records an entry that idling has brought by `now`.
    void settle(Clock::time_point now);
    // The low-power state the link is in, or none (CL0).
    std::optional<LowPowerEntry> current(Clock::time_point now) const;

private:
    // The state the rules put the link in at `now`, recorded or not.
    std::optional<LowPowerEntry> due(Clock::time_point now) const;
    // The link returns to CL0, initiated by the end given (not under the exit fault).
    void leave(bool upstreamEnd, Clock::time_point now, bool exitFails);
    void record(ClxRecord::Kind kind, const LowPowerEntry& entry, bool upstreamEnd, Clock::time_point when) const;

    Recorder m_Recorder;
    std::optional<regs::AdapterState> m_Allowed;
    bool m_PrimaryUpstream = false;
    bool m_IdleEntryFails = false;
    Clock::time_point m_Since{};
    Clock::time_point m_LastTraffic{};
    std::optional<LowPowerEntry> m_Requested;
    // The state recorded as entered and not yet left.
    std::optional<LowPowerEntry> m_In;
};

} // namespace fabric
