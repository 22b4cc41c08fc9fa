#pragma once
// A USB4 link: the cable between a downstream port's lane pair and the
// upstream port's lane pair of the router below, whose two ends behave as
// one. It carries packets only in CL0 (or a low-power state it leaves for
// them). When it trains (connected, a lane 0 enabled, a Downstream Port Reset
// released) it reaches CL0 a training time later at the fastest speed both
// ends' targets, both ports and the cable allow, with RS-FEC when both ends
// request it at that speed: targets written meanwhile wait for the next
// training. Its lanes train as two single-lane links until lane bonding
// joins them (x2); a Gen 4 link runs on both lanes from the start, trains
// asymmetric where one end asks and the other supports it, and may turn
// asymmetric later. It enters the
// low-power state both ends enable while idle, and goes down when its cable
// comes out, a lane 0 is disabled or its downstream port is held in reset.
// A link with a TBT3 router at either end runs in TBT3-compatible mode; its
// lanes initialise over the TBT3 sideband when either router has only that
// channel or a Thunderbolt 3 active cable carries it. Each training goes into
// the event log lane by lane (LaneRecords.h).

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "benchsim/fabric/Asymmetric.h"
#include "benchsim/fabric/Clx.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LaneSkew.h"
#include "benchsim/fabric/TmuLink.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class Fabric;
class Router;
struct TrainingDisturbance;

extern const FaultSwitch kWrongSpeed;
extern const FaultSwitch kWrongWidth;
extern const FaultSwitch kRsFecNotNegotiated;
extern const FaultSwitch kBondingBitNotSet;
extern const FaultSwitch kLaneInitUsb4Sideband;
extern const FaultSwitch kTbt3Lane1Drops;
extern const FaultSwitch kNoLane1Unplug;
extern const FaultSwitch kTrainsDisabledPartnerLane;

// What one end's lane records of a training hold beyond phases 1 to 5 each at its time.
struct LaneInitRecords {
    std::uint8_t from = 1;
    std::uint8_t to = kLaneInitPhases;
    // A training that stops in phase 4 sends its steps up to this one (None: no step).
    LaneStep lastStep = LaneStep::Ts2Lock2;
    bool lbt = false;
    bool reservedBits = false;
    bool badTs = false;
    // From this phase (0: none) and step on its records come `late` later: its own late step, or its
    // wait for its partner's.
    std::uint8_t lateFromPhase = 0;
    LaneStep lateFromStep = LaneStep::None;
    Clock::duration late{};
    // Records from a later phase on keep the times of the training from phase 1.
    bool timedFromPhase1 = false;
};

class Link
{
public:
    // `downstream` and `upstream` are the lane 0 adapters of the two ports.
    Link(Adapter& downstream, Adapter& upstream, const LinkSpec& spec);

    Adapter& downstream() const noexcept { return m_Downstream; }
    Adapter& upstream() const noexcept { return m_Upstream; }
    Router& parent() const;
    Router& child() const;
    const LinkSpec& spec() const noexcept { return m_Spec; }
    // The lane adapter across the link from `lane`, lane for lane.
    Adapter& partner(const Adapter& lane) const;

    bool connected() const noexcept { return m_Connected; }
    void setConnected(bool connected) noexcept
    {
        m_PluggedIn = m_PluggedIn || (connected && !m_Connected);
        m_Connected = connected;
    }
    // The cable is in, neither lane 0 is disabled and no Downstream Port Reset holds the port.
    bool usable() const;
    // Trains from `when` as both ends' registers ask now; CL0 a training time later.
    // Lanes in CL0 leave it for `cause`.
    void train(Clock::time_point when, LaneExitCause cause = LaneExitCause::Software);
    void goDown(LaneExitCause cause, Clock::time_point now);
    // The operator changes the cable; the fabric retrains the link.
    void setCable(const CableSpec& cable) noexcept { m_Spec.cable = cable; }
    // A TBT3 router at either end.
    bool tbt3Mode() const;
    // The lanes initialise over the TBT3 sideband.
    bool tbt3Sideband() const;
    // The re-timers of the link's cable: one at each end of an active cable.
    unsigned cableRetimers() const { return m_Spec.cable.active() ? 2 : 0; }
    // The lanes leave CL0 and train again, and finish only once the partner trains too: the
    // exerciser, whose own action set the training off, answers when its program goes on
    // (resumes from a pause tag, ends or is stopped).
    void trainAwaitingPartner(Clock::time_point now);
    void partnerGoesOn(Clock::time_point now);
    // The exerciser's end takes the link through a training again with one step disturbed, or
    // disturbs a step of the link's next lane bonding (TrainingDisturbance.h).
    void disturbTraining(const TrainingDisturbance& disturbance, const Adapter& exerciser, Clock::time_point now);
    // From `now` every training misses CL0 (the exerciser's hot plug whose training fails) until
    // trainingRecovers, which trains the link again; true when it did.
    void trainingFails(Clock::time_point now);
    bool trainingRecovers(Clock::time_point now);
    // Since when its trainings miss CL0, if they do.
    std::optional<Clock::time_point> trainingFailsSince() const noexcept { return m_TrainingFailsSince; }
    // The failed hot plug was judged against tTrainingAbort1 (reported or not): once only.
    bool trainingFailureJudged() const noexcept { return m_TrainingFailureJudged; }
    void judgeTrainingFailure() noexcept { m_TrainingFailureJudged = true; }
    // The exerciser sends a lane ahead from now until its program stops (skewEnds).
    void skew(const LaneSkew& skew, Clock::time_point now);
    void skewEnds() { m_Skew.reset(); }
    bool up(Clock::time_point now) const
    {
        return m_UpAt && !m_AwaitingPartner && !m_TrainingFailsSince && !m_StaysInTraining && now >= *m_UpAt;
    }
    std::optional<Clock::time_point> upAt() const noexcept { return m_UpAt; }
    // Both lanes carry the link as one: bonded, or at Gen 4.
    bool joined() const noexcept { return m_UpAt && (m_Bonded || m_Generation >= 4); }
    // When a lane adapter of the downstream port reaches CL0 as a lane of its
    // own (lane 1 bonded to lane 0 is none), or nothing while it will not:
    // the plug state its hot plug events report.
    std::optional<Clock::time_point> pluggedFrom(const Adapter& lane) const;
    // The device's port can bond its lanes over a two-lane cable.
    bool canBond() const { return m_Spec.width == 2 && m_Spec.bonding; }
    // The fastest speed both ports and the cable support.
    unsigned fastestGeneration() const;

    // Software wrote a lane adapter's LANE_ADP_CS_1 or a lane 0's PORT_CS_19.
    // (Lane 0 disable and Downstream Port Reset take the router below down:
    // the fabric sees to those.)
    void laneControlWritten(Adapter& lane, std::uint32_t old, Clock::time_point now);
    void portControlWritten(Adapter& lane0, Clock::time_point now);
    // Time sync on the link (TmuLink.h).
    LinkTimeSync& timeSync() noexcept { return m_TimeSync; }
    // A packet `sender` sent crossed the link: it leaves any low-power state.
    void traffic(const Adapter& sender, Clock::time_point now);
    // `requester`'s end asks for a low-power state (CL0sTx standing for CL0s): the other end
    // acknowledges when the link is up and its lane adapter supports and enables the state, and
    // the link enters it at once. False for a refusal.
    bool requestLowPower(const Adapter& requester, regs::AdapterState state, Clock::time_point now);
    // Whether the other end would acknowledge that request now.
    bool acknowledgesLowPower(const Adapter& requester, regs::AdapterState state, Clock::time_point now) const;
    // `waker`'s end ends the low-power state the link is in (its exit sequence), back to CL0.
    void wakeFromLowPower(const Adapter& waker, Clock::time_point now);
    // Records an entry into a low-power state that idling has brought by `now`.
    void settlePower(Clock::time_point now);
    // The exerciser's link actions: the next control packets the child router sends up carry
    // damaged headers (true: a single-bit error), one a packet, in order.
    void damageNextHeader(bool singleBit) { m_DamagedHeaders.push_back(singleBit); }
    // The damage of the packet now crossing up, if it carries one.
    std::optional<bool> takeHeaderDamage();
    // A stopped program damages nothing more.
    void forgetHeaderDamage() { m_DamagedHeaders.clear(); }
    // Nor disturbs a lane bonding still to come (one that ended does: its bonding is the set-up's).
    void forgetBondingDisturbance() { m_BondingDisturbance.reset(); }

    // What the lanes report at `now`.
    regs::AdapterState state(const Adapter& lane, Clock::time_point now) const;
    std::uint32_t speedCode() const;
    std::uint32_t negotiatedWidth(const Adapter& lane, Clock::time_point now) const;
    // PORT_CS_18 of the port of `lane0`, the bits the link sets.
    std::uint32_t portStatus(const Adapter& lane0, Clock::time_point now) const;
    // Whether PORT_CS_19's start bit of `lane0` reads 1.
    bool asymmetricStartPending(const Adapter& lane0, Clock::time_point now) const;
    // The asymmetric width `lane0`'s end asks for in its Link Configuration, from its own view: its
    // Target Asymmetric Link, or while that is symmetric what the device's port asks for by default.
    std::uint32_t asymmetricRequest(const Adapter& lane0) const;

    // A low-power handshake record `end` sends at `when` (ClxRecords.h).
    void logLowPowerHandshake(ClxRecord::Kind kind, regs::AdapterState state, const Adapter& end,
                              Clock::time_point when) const;
    // The low-power state the link is in at `now`, if any.
    std::optional<regs::AdapterState> lowPowerState(Clock::time_point now) const;
    // A record of `type` that `end` sent on this link at `when` (its lane records, its sideband
    // transactions).
    void record(LinkRecordType type, const Adapter& end, Clock::time_point when, std::span<const std::uint8_t> bytes,
                const std::string& text) const;

private:
    Fabric& fabric() const;
    bool fault(const FaultSwitch& fault) const;
    std::uint32_t laneControl(const Adapter& lane0) const;
    std::uint32_t portControl(const Adapter& lane0) const;
    Adapter& lane1Of(const Adapter& lane0) const;
    bool lane1sEnabled() const;
    unsigned cableGeneration() const;
    bool lane1Up(Clock::time_point now) const;
    // Both lanes connected and enabled at both ends, and the device can bond.
    bool canJoinLanes() const;
    bool bondingAsked() const;
    // Lane bonding would join the lanes now: both targets x2, below Gen 4.
    bool bondable() const;
    unsigned negotiateGeneration() const;
    bool negotiateRsFec(unsigned generation) const;
    void updateBonding(bool asked, bool newlyAsked, Clock::time_point now);
    std::optional<regs::AdapterState> deepestLowPowerState(Clock::time_point now) const;
    // The deepest state allowed now to the link's power model, `writer`'s write having changed it.
    void allowLowPower(const Adapter* writer, Clock::time_point now);
    void logLowPower(const ClxRecord& record, Clock::time_point when) const;
    void startAsymmetric(const Adapter& starter, Clock::time_point now);
    // The width a Gen 4 lane initialisation decides, from the downstream-facing end's view.
    std::uint32_t decideAsymmetry() const;
    void note(const std::string& text) const;
    // The link trains from `when`: the state of a new training, without its records; true when
    // both lanes train.
    bool restartTraining(Clock::time_point when);
    // Lane initialisation of lane `lane` at both ends (or only `onlyEnd`) from `start`, phase 5 `length`
    // after its first record (more when late); returns when its last record fell.
    Clock::time_point logLaneInit(unsigned lane, const Adapter* onlyEnd, Clock::time_point start,
                                  Clock::duration length, const LaneInitRecords& records = {}) const;
    // Both ends' records of a disturbed training on `lanes` from `start`; the link up a training later
    // where an end starts again (TrainingDisturbance.cpp).
    void logDisturbedTraining(const TrainingDisturbance& disturbance, const Adapter& exerciserEnd, unsigned lanes,
                              Clock::time_point start);
    // Whether `lane0`'s end asks for RS-FEC at `generation` (its Link Configuration's request).
    bool endRequestsRsFec(const Adapter& lane0, unsigned generation) const;
    // A TBT3-compatible router at either end.
    bool tbt3CompatibleEnd() const;
    // The lanes in CL0 at `now` leave it, for `cause`.
    void logLanesLeaving(LaneExitCause cause, Clock::time_point now, bool lane1Only = false) const;
    void logLaneLeaving(LaneExitCause cause, const Adapter& end, unsigned lane, Clock::time_point now) const;

    // Both ports' sideband registers that software writes read 0 again.
    void resetSideband();

    Adapter& m_Downstream;
    Adapter& m_Upstream;
    LinkSpec m_Spec;
    bool m_Connected = true;
    std::optional<Clock::time_point> m_UpAt;
    // Lane 1 as a single-lane link of its own, until the lanes are joined.
    std::optional<Clock::time_point> m_Lane1UpAt;
    bool m_Bonded = false;
    bool m_AwaitingPartner = false;
    // The cable went in since the link last trained.
    bool m_PluggedIn = false;
    // Its last lane initialisation stopped short of CL0 (a fault): it stays in training until it trains again.
    bool m_StaysInTraining = false;
    std::optional<Clock::time_point> m_TrainingFailsSince;
    bool m_TrainingFailureJudged = false;
    // What the link negotiated when it last trained.
    unsigned m_Generation = 0;
    bool m_RsFec = false;
    // Lane 1 dropped once under traffic since the link trained (the fault).
    bool m_Lane1Dropped = false;
    LinkPower m_Power;
    std::optional<LaneSkew> m_Skew;
    AsymmetricWidth m_Asymmetric;
    LinkTimeSync m_TimeSync;
    std::deque<bool> m_DamagedHeaders;
    // The exerciser's disturbance of the lane bonding the link has yet to make, and its end.
    struct PendingDisturbance {
        const TrainingDisturbance* disturbance;
        const Adapter* exerciserEnd;
    };
    std::optional<PendingDisturbance> m_BondingDisturbance;
};

} // namespace fabric
