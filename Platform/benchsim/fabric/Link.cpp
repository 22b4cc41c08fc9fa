/*
 * Models one link between two router ports as state with deadlines: register writes, plugs, resets
 * and traffic set times such as m_UpAt and m_Lane1UpAt, and queries compare them with the caller's
 * `now`. A full training runs through train, which logs the lanes that leave CL0, renews the state
 * in restartTraining and then writes the lane initialisation records with computed times. Bonding
 * and asymmetric transitions change a trained link in place, while m_Power holds the low-power
 * state and is told through allowLowPower what the registers now permit. The register view is
 * answered by state, speedCode, negotiatedWidth and portStatus. Fault switches bend single
 * decisions on these paths, some in what the link does and some only in what it logs or reports.
 */
#include "benchsim/fabric/Link.h"

#include <algorithm>
#include <utility>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/OfflineMode.h"
#include "benchsim/fabric/PortAbilities.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandPort.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kWrongSpeed{
    "router.link.wrong_speed",
    "Links train one speed below the fastest that both ends' targets, their ports and the cable allow (Gen 3 "
    "runs at Gen 2, Gen 4 at Gen 3), so the link-mode check of the current speed fails."};
const FaultSwitch kWrongWidth{
    "router.link.wrong_width",
    "A link whose lanes are joined (bonded, or at Gen 4) reports width x1 on its lanes, so lane bonding's width "
    "check and the link-mode check of the current width fail (4.2.2.2.4, in the set-up of TD 4.005 and TD 4.009 "
    "among every test's)."};
const FaultSwitch kRsFecNotNegotiated{
    "router.link.rs_fec_not_negotiated",
    "Links train without RS-FEC whatever both ends request, and both ends report it off, so the link-mode check "
    "of RS-FEC fails when RS-FEC is asked for, and the TBT3 lane initialisation script finds RS-FEC missing where "
    "both ends' Link Configuration asked for it."};
const FaultSwitch kRsFecOneSided{
    "router.tbt3.rs_fec_one_sided",
    "On a link in TBT3-compatible mode with a TBT3-compatible router, the lanes train with RS-FEC at a speed where "
    "only one end requests it, so the TBT3 lane initialisation script finds RS-FEC used in the iterations that turn "
    "it off."};
const FaultSwitch kBondingBitNotSet{
    "router.bonding.bit_not_set",
    "The upstream-facing end of a link keeps Bonding Enabled at 0 in PORT_CS_18 while the downstream-facing end "
    "sets it and the lanes bond, so the link-mode check of an x2 link fails its Bonding Enabled requirement "
    "(4.1.2.3.8, in the set-up of TD 4.005 and TD 4.009 among every test's)."};
const FaultSwitch kNoLane1Unplug{
    "router.bonding.no_lane1_unplug",
    "When bonding joins lane 1 to lane 0, the lane 1 adapter sends no unplug event and still reports itself plugged, "
    "so the lane initialisation test's bonding check finds no unplug for lane 1 (4.2.2.2.5)."};

const FaultSwitch kLaneInitUsb4Sideband{
    "router.tbt3.lane_init_usb4_sideband",
    "A TBT3-compatible router initialises its lanes over the USB4 sideband even where its partner or the cable "
    "uses the TBT3 sideband, so the lane initialisation script of the TBT3 tests fails."};
const FaultSwitch kCableRetimersLeftOut{
    "router.tbt3.cable_retimers_left_out",
    "A TBT3-compatible router initialises its lanes over the TBT3 sideband without an active cable's re-timers, so "
    "the TBT3 lane initialisation script finds the active cable's re-timers taking no part."};
const FaultSwitch kPlugTrainingStalls{
    "router.tbt3.plug_training_stalls",
    "A TBT3-compatible router whose link comes back with its cable goes no further than TxFFE in lane "
    "initialisation over the TBT3 sideband, and the link stays in training until it trains again (a reset), so the "
    "TBT3 lane initialisation script finds no CL0 after the analyzer's unplug-plug."};
const FaultSwitch kTbt3Lane1Drops{
    "router.tbt3.lane1_drops",
    "On a link in TBT3-compatible mode with a TBT3-compatible router, lane 1 leaves CL0 (and trains again) when "
    "traffic first crosses the link, so the lanes background script fails."};

const FaultSwitch kNoLbt{
    "router.lane_init.no_lbt",
    "The training that bonds the lanes sends its TS1/TS2 with Lane Bonding Target 0, as a lane training alone does, "
    "so the lane initialisation script counts no TS1 or TS2 with LBT 1 (4.2.2.2.1)."};

const FaultSwitch kLane1StopsAtTxFfe{
    "router.lane_init.lane1_stops_at_txffe",
    "A port's lane 1 at Gen 2 or Gen 3 goes no further than TxFFE (phase 3) in lane initialisation while lane 0 "
    "trains, and stays there until the link trains again, so lane bonding cannot join it and the lane "
    "initialisation scripts find phases 3 and 4 and lane 1's phase 5 not reached (TD 4.005, TD 4.009)."};
const FaultSwitch kGen4TrainedAtGen3{
    "router.lane_init.gen4_trained_at_gen3",
    "A port asked for Gen 4 trains its lanes at Gen 3 (the analyzer records their lane initialisation at Gen 3) "
    "while both ends report the link at Gen 4, so only the trace shows it: in TD 4.005's Gen 4 iteration the lane "
    "initialisation script finds no lane of either end trained at Gen 4 (phases 3 and 4 and each lane's phase 5 "
    "not reached)."};
const FaultSwitch kTrainsDisabledPartnerLane{
    "router.lane.trains_disabled_partner_lane",
    "A port whose partner disabled lane 1 still starts lane initialisation on its own lane 1 at each training "
    "(phase 1, never completed), so the UFP lane disable test's Part 1 script finds lane 1 initialisation."};
const FaultSwitch kLane1NeverInitialised{
    "router.lane.lane1_never_initialised",
    "The router under test's upstream port never starts lane initialisation on lane 1 (its lane 1 adapter enabled), "
    "so its links run on lane 0 alone: lane bonding fails, and the UFP lane disable test's Part 1 script finds no "
    "lane 1 initialisation once the partner enables its lane 1 again."};
const FaultSwitch kPhase1Skipped{
    "router.lane_init.phase1_skipped",
    "The router under test's upstream port starts each lane initialisation at phase 2 (the Link Configuration "
    "exchange) once its partner's SBTX is high, leaving out phase 1 (the initial conditions), so the UFP lane "
    "disable test's Part 2 script finds its lanes not initialised from phase 1."};
const FaultSwitch kLane0RetrainsWithLane1{
    "router.lane.lane0_retrains_with_lane1",
    "Disabling lane 1 of a link whose lanes are not joined takes lane 0 out of CL0 too and trains it again at once, "
    "with no reset or disconnect on the link, so the lanes background check of the DFP lane disable test fails."};

namespace {

// The lanes part of Target Link Width: its bits 9:4 without the asymmetric bits 7:6.
constexpr std::uint32_t kTargetLanesBits = LANE_ADP_CS_1_TARGET_WIDTH_MASK & ~LANE_ADP_CS_1_TARGET_ASYM_MASK;

// Ties an enable bit to the ability and the state it stands for, so that deepestLowPowerState and
// acknowledgesLowPower decide from one table. `support` is a pointer to member, applied to either
// end's ClxSupport.
struct LowPowerState {
    std::uint32_t enable;
    bool ClxSupport::*support;
    AdapterState state;
};
// Deepest first.
constexpr LowPowerState kLowPowerStates[] = {
    {LANE_ADP_CS_1_CL2_ENABLE, &ClxSupport::cl2, AdapterState::CL2},
    {LANE_ADP_CS_1_CL1_ENABLE, &ClxSupport::cl1, AdapterState::CL1},
    {LANE_ADP_CS_1_CL0S_ENABLE, &ClxSupport::cl0s, AdapterState::CL0sTx},
};

// The downstream-facing end's width code for an asymmetric state from its view.
std::uint32_t AsymmetricWidthCode(std::uint32_t view)
{
    switch (view) {
    case TARGET_ASYM_TX:
        return NEGOTIATED_WIDTH_ASYM_TX;
    case TARGET_ASYM_RX:
        return NEGOTIATED_WIDTH_ASYM_RX;
    // Symmetric lands here as x2, which holds because negotiatedWidth has already answered x1 for
    // lanes that are not joined.
    default:
        return NEGOTIATED_WIDTH_X2;
    }
}

// The other end's view of the same asymmetric state.
std::uint32_t Mirrored(std::uint32_t view)
{
    // A symmetric view is its own mirror, and mirroring twice gives the first view back, so the
    // same call converts in both directions.
    return view == TARGET_ASYM_TX ? TARGET_ASYM_RX : view == TARGET_ASYM_RX ? TARGET_ASYM_TX : view;
}

bool SupportsAsymmetric(const Adapter& lane0, std::uint32_t view)
{
    // Any view but TARGET_ASYM_TX is taken as Rx, so callers must rule out the symmetric view
    // first, as startAsymmetric and decideAsymmetry do.
    const std::uint32_t bit = view == TARGET_ASYM_TX ? SUPPORTED_WIDTH_ASYM_TX : SUPPORTED_WIDTH_ASYM_RX;
    return (AbilitiesOf(lane0).widths & bit) != 0;
}

} // namespace

// The low-power model reports its records through a callback that captures `this`, so the Link has
// to stay at one address for as long as m_Power may call it.
Link::Link(Adapter& downstream, Adapter& upstream, const LinkSpec& spec)
    : m_Downstream(downstream), m_Upstream(upstream), m_Spec(spec),
      m_Power([this](const ClxRecord& record, Clock::time_point when) { logLowPower(record, when); })
{
}

Router& Link::parent() const
{
    return m_Downstream.router();
}

Router& Link::child() const
{
    return m_Upstream.router();
}

Fabric& Link::fabric() const
{
    return parent().fabric();
}

bool Link::fault(const FaultSwitch& fault) const
{
    return fabric().fault(fault);
}

void Link::note(const std::string& text) const
{
    fabric().note("link from " + parent().name() + " adapter " + std::to_string(m_Downstream.number()) + ": " +
                  text);
}

void Link::record(LinkRecordType type, const Adapter& end, Clock::time_point when, std::span<const std::uint8_t> bytes,
                  const std::string& text) const
{
    // The direction follows from the router the end belongs to, so a record from the child
    // router's port is logged as travelling upstream.
    const bool fromUpstreamPort = &end.router() == &child();
    fabric().linkRecord(*this, when, fromUpstreamPort ? PacketDirection::Upstream : PacketDirection::Downstream, type,
                        bytes, text, LaneRecordAddress(end));
}

// Lane 1's adapter number is one above lane 0's, so adding the lane index finds the counterpart:
// with the other end's lane 0 at adapter 3, lane 1's partner is adapter 4. The lookup is
// dereferenced directly, so that adapter must exist; state tests the link's width before asking
// for lane 1's partner.
Adapter& Link::partner(const Adapter& lane) const
{
    const Adapter& other = &lane.router() == &parent() ? m_Upstream : m_Downstream;
    return *other.router().adapter(other.number() + lane.lane());
}

std::uint32_t Link::laneControl(const Adapter& lane0) const
{
    // Reads the stored dword, not the value LaneStatus overlays, because negotiation works from
    // what software wrote.
    return lane0.stored(kLaneControlDword);
}

std::uint32_t Link::portControl(const Adapter& lane0) const
{
    return lane0.stored(kPortControlDword);
}

// Tells whether the link is allowed to run, not whether it is up: cable in, lane 0 enabled at both
// ends, no port reset held at either end and no offline hold. Lane 1 plays no part, since a link
// can run on lane 0 alone.
bool Link::usable() const
{
    return m_Connected && !m_Downstream.laneDisabled() && !m_Upstream.laneDisabled() &&
           (portControl(m_Downstream) & PORT_CS_19_DPR) == 0 && !parent().vsecPortResetHeld(m_Downstream) &&
           !child().vsecPortResetHeld(m_Upstream) && !HeldOffline(*this);
}

Adapter& Link::lane1Of(const Adapter& lane0) const
{
    return *lane0.router().adapter(lane0.number() + 1u);
}

// Both lane 1 adapters are dereferenced here, so a test of the link's width has to stand before
// this call, as in negotiateGeneration and restartTraining.
bool Link::lane1sEnabled() const
{
    return !lane1Of(m_Downstream).laneDisabled() && !lane1Of(m_Upstream).laneDisabled() &&
           !fabric().faultAt(child(), kLane1NeverInitialised);
}

unsigned Link::cableGeneration() const
{
    // A cable generation of 0 means none was given, and the cable then counts as good for the
    // link's own generation.
    return m_Spec.cable.generation ? m_Spec.cable.generation : m_Spec.generation;
}

unsigned Link::fastestGeneration() const
{
    // The slowest party decides: a Gen 4 link with a Gen 3 device and a Gen 4 cable gives 3. A
    // device generation of 0 falls back to the link's and so limits nothing.
    return std::min({m_Spec.generation, m_Spec.deviceGeneration ? m_Spec.deviceGeneration : m_Spec.generation,
                     cableGeneration()});
}

// Joined lanes share lane 0's fate. A lane 1 of its own has a separate deadline, and a link that
// waits for its partner, fails its training or is stuck in it keeps the lane down even after that
// deadline has passed.
bool Link::lane1Up(Clock::time_point now) const
{
    return joined() ? up(now)
                    : m_Lane1UpAt && !m_AwaitingPartner && !m_TrainingFailsSince && !m_StaysInTraining &&
                          now >= *m_Lane1UpAt;
}

// Gives the time from which the adapter counts as plugged, or nothing when it is unplugged. The
// time can lie ahead of the caller's present, as m_UpAt is set when training starts.
std::optional<Clock::time_point> Link::pluggedFrom(const Adapter& lane) const
{
    if (lane.laneDisabled() || !m_Connected || !m_UpAt || m_TrainingFailsSince || m_StaysInTraining)
        return std::nullopt;
    if (lane.lane() == 0)
        return m_UpAt;
    // Bonding takes lane 1 away as an adapter of its own, so it turns unplugged here. At Gen 4 the
    // lanes are joined without m_Bonded, and lane 1 then stays plugged together with lane 0.
    if (m_Bonded)
        return fault(kNoLane1Unplug) ? m_UpAt : std::nullopt;
    return joined() ? m_UpAt : m_Lane1UpAt;
}

bool Link::canJoinLanes() const
{
    return canBond() && lane1sEnabled();
}

bool Link::bondingAsked() const
{
    // One end asking is enough, so a bonded link comes apart on this ground only when both ends
    // have cleared the bit.
    return ((laneControl(m_Downstream) | laneControl(m_Upstream)) & LANE_ADP_CS_1_LB) != 0;
}

// The fastest speed every party allows; Gen 4 only on both lanes.
unsigned Link::negotiateGeneration() const
{
    // Speeds are bit masks, so ANDing them leaves the speeds that both targets, both ports and the
    // cable share.
    std::uint32_t allowed = Get(laneControl(m_Downstream), LANE_ADP_CS_1_TARGET_SPEED_MASK) &
                            Get(laneControl(m_Upstream), LANE_ADP_CS_1_TARGET_SPEED_MASK) &
                            AbilitiesOf(m_Downstream).speeds & AbilitiesOf(m_Upstream).speeds &
                            SpeedsUpTo(cableGeneration());
    if (m_Spec.width < 2 || !lane1sEnabled())
        allowed &= ~SpeedCodeOf(4);
    // Starting from the fallback gives a generation even when no speed is shared. A shared speed
    // replaces it only when faster, so the order of kLinkGenerations does not matter.
    unsigned generation = model::kFallbackGeneration;
    for (const LinkGeneration& known : kLinkGenerations)
        if ((allowed & known.speedCode) != 0 && known.generation > generation)
            generation = known.generation;
    // The fault takes 4 to 3 and 3 to 2; the guard leaves Gen 2 as it is, so the result never
    // drops below it.
    if (fault(kWrongSpeed) && generation > 2)
        --generation;
    return generation;
}

bool Link::tbt3Mode() const
{
    return parent().spec().variant == RouterVariant::Tbt3 || child().spec().variant == RouterVariant::Tbt3;
}

bool Link::tbt3Sideband() const
{
    // An active TBT3 cable brings in the TBT3 sideband by itself, even when neither router's spec
    // names it.
    const bool asked = parent().spec().sideband == SidebandChannel::Tbt3 ||
                       child().spec().sideband == SidebandChannel::Tbt3 ||
                       m_Spec.cable.kind == CableKind::Tbt3Active;
    return asked && !(tbt3CompatibleEnd() && fault(kLaneInitUsb4Sideband));
}

bool Link::tbt3CompatibleEnd() const
{
    return parent().tbt3Compatible() || child().tbt3Compatible();
}

// In TBT3-compatible mode a router with VSEC 6 also asks through its port region. Gen 4 has no request.
bool Link::endRequestsRsFec(const Adapter& lane0, unsigned generation) const
{
    // At other generations the mask is 0, so the test below fails and RS-FEC is never requested
    // there. portStatus relies on this when it picks between the Gen 2 and Gen 3 bits.
    const std::uint32_t request = generation == 2   ? PORT_CS_19_RS_FEC_GEN2
                                  : generation == 3 ? PORT_CS_19_RS_FEC_GEN3
                                                    : 0;
    return (portControl(lane0) & request) != 0 &&
           (!tbt3Mode() || lane0.router().vsecRsFecRequested(lane0, generation));
}

bool Link::negotiateRsFec(unsigned generation) const
{
    if (fault(kRsFecNotNegotiated))
        return false;
    const bool down = endRequestsRsFec(m_Downstream, generation);
    const bool up = endRequestsRsFec(m_Upstream, generation);
    // Reached only when kRsFecNotNegotiated is off, so that fault wins if both are active. With
    // this one, a single requesting end is enough.
    if (tbt3Mode() && tbt3CompatibleEnd() && fault(kRsFecOneSided))
        return down || up;
    return down && up;
}

namespace {

// A training's records in their order, each a slot: phases 1 to 3, phase 4's steps, phase 5.
constexpr unsigned kPhase4FirstSlot = kLaneInitTsPhase - 1;
// Phases 1 to 3 take slots 0 to 2, the steps of phase 4 follow from slot 3, and phase 5 takes the
// slot after the last step. With N steps that is slot 3 + N.
constexpr unsigned kLastSlot = kPhase4FirstSlot + std::size(kLaneSteps);

// The step counts only in phase 4, where step values run from 1, so the first one falls on
// kPhase4FirstSlot. A phase after that maps to the last slot.
unsigned SlotOf(std::uint8_t phase, LaneStep step)
{
    if (phase < kLaneInitTsPhase)
        return phase - 1u;
    if (phase == kLaneInitTsPhase)
        return kPhase4FirstSlot + static_cast<unsigned>(step) - 1u;
    return kLastSlot;
}

} // namespace

// Logs one lane's initialisation at both ends, or at `onlyEnd` alone, with the records spread
// evenly by slot over `length`. The whole run is written at once, so records may be dated after
// the moment of the call. Returns the latest record's time, or `start` when nothing was logged.
Clock::time_point Link::logLaneInit(unsigned lane, const Adapter* onlyEnd, Clock::time_point start,
                                    Clock::duration length, const LaneInitRecords& records) const
{
    LaneRecord record;
    record.lane = static_cast<std::uint8_t>(lane);
    // Only the record shows Gen 3: m_Generation stays 4, so the registers go on reporting Gen 4.
    const bool trainedAtGen3 = m_Generation == 4 && fault(kGen4TrainedAtGen3);
    record.generation = static_cast<std::uint8_t>(trainedAtGen3 ? 3 : m_Generation);
    record.rsFec = m_RsFec;
    record.tbt3Sideband = tbt3Sideband();
    const bool retimersLeftOut = record.tbt3Sideband && tbt3CompatibleEnd() && fault(kCableRetimersLeftOut);
    record.cableRetimers = static_cast<std::uint8_t>(retimersLeftOut ? 0 : cableRetimers());
    // The slot that falls on `start`. A run beginning in phase 4, as bonding's does, has its TS1
    // there, unless it is timed as part of a full training. The cap at kLastSlot - 1 keeps the
    // divisor below at 1 or more for a run that begins at phase 5.
    const unsigned first =
        records.timedFromPhase1 ? 0 : std::min(SlotOf(records.from, LaneStep::Ts1), kLastSlot - 1);
    // With no late phase the threshold lies beyond the last slot, so no record is delayed.
    const unsigned late =
        records.lateFromPhase == 0 ? kLastSlot + 1 : SlotOf(records.lateFromPhase, records.lateFromStep);
    Clock::time_point last = start;
    for (const Adapter* end : {&m_Downstream, &m_Upstream}) {
        if (onlyEnd && onlyEnd != end)
            continue;
        record.upstreamEnd = end == &m_Upstream;
        const std::string where = end->router().name() + " adapter " + std::to_string(end->number());
        // Only phase 1's record is dropped. Slots are still counted as before, so phase 2 keeps
        // the time it would have had.
        const bool phase1Skipped = record.upstreamEnd && fabric().faultAt(child(), kPhase1Skipped);
        const auto log = [&](std::uint8_t phase, LaneStep step) {
            if (phase == 1 && phase1Skipped)
                return;
            // One record object is reused for both ends and all phases, so each field that depends
            // on the phase has to be set again here, to false where it does not apply.
            record.phase = phase;
            record.step = step;
            const bool ts = phase == kLaneInitTsPhase;
            record.lbt = ts && records.lbt && !fault(kNoLbt);
            record.reservedBits = ts && records.reservedBits;
            record.badTs = ts && records.badTs;
            // This is the end's own request, not the negotiated result in `rsFec`, so the two
            // ends' records can differ.
            record.rsFecRequested = phase == kLaneInitLinkConfigurationPhase && endRequestsRsFec(*end, m_Generation);
            const unsigned slot = SlotOf(phase, step);
            // Multiplying before dividing keeps integer rounding small. In a full training phase 1
            // is at `start`, phase 3 at 2/kLastSlot of the length and phase 5 at its end, while in
            // a bonding run TS1 is at `start` and phase 5 again at the end.
            const Clock::time_point when = start + length * static_cast<int>(slot - first) /
                                                       static_cast<int>(kLastSlot - first) +
                                           (slot >= late ? records.late : Clock::duration{});
            last = std::max(last, when);
            this->record(LinkRecordType::Lane, *end, when, record.bytes(), record.describe(where));
        };
        for (std::uint8_t phase = records.from; phase <= records.to; ++phase) {
            if (phase != kLaneInitTsPhase) {
                log(phase, LaneStep::None);
                continue;
            }
            // `lastStep` cuts phase 4 short only when the run ends in that phase; a run that goes
            // on to phase 5 has passed through all the steps.
            for (const LaneStep step : kLaneSteps)
                if (records.to > kLaneInitTsPhase || step <= records.lastStep)
                    log(phase, step);
        }
    }
    return last;
}

// Asks state which lanes are trained now, so it must run before the caller changes m_UpAt,
// m_Lane1UpAt or m_Generation: afterwards the lanes would no longer look trained, or the records
// would carry the new speed.
void Link::logLanesLeaving(LaneExitCause cause, Clock::time_point now, bool lane1Only) const
{
    for (const Adapter* end : {&m_Downstream, &m_Upstream})
        for (unsigned lane = lane1Only ? 1 : 0; lane < 2; ++lane) {
            // A port may have no adapter for lane 1; the null test below passes over it.
            const Adapter* adapter = end->router().adapter(end->number() + lane);
            if (adapter && m_Connected && LaneTrained(state(*adapter, now)))
                logLaneLeaving(cause, *end, lane, now);
        }
}

// Logs without looking at the lane's state. laneControlWritten needs this because a lane that
// software has just disabled already reads Disabled, though it was in CL0 until the write.
void Link::logLaneLeaving(LaneExitCause cause, const Adapter& end, unsigned lane, Clock::time_point now) const
{
    LaneRecord record;
    record.kind = LaneRecord::Kind::LeftCl0;
    record.cause = cause;
    record.generation = static_cast<std::uint8_t>(m_Generation);
    record.lane = static_cast<std::uint8_t>(lane);
    record.upstreamEnd = &end == &m_Upstream;
    this->record(LinkRecordType::Lane, end, now, record.bytes(),
                 record.describe(end.router().name() + " adapter " + std::to_string(end.number())));
}

void Link::train(Clock::time_point when, LaneExitCause cause)
{
    // The exits come first, while the old training's state is still in place, since
    // restartTraining overwrites the generation they record. A link that was down has no lanes to
    // leave CL0.
    if (m_UpAt)
        logLanesLeaving(cause, when);
    // Taking the flag clears it, so only the first training after a plug can stall and a later
    // reset trains the link through.
    const bool afterPlug = std::exchange(m_PluggedIn, false);
    const bool bothLanes = restartTraining(when);
    // Has to follow restartTraining, which clears this flag.
    m_StaysInTraining = afterPlug && tbt3Sideband() && tbt3CompatibleEnd() && fault(kPlugTrainingStalls);
    const LaneInitRecords records{.to = m_StaysInTraining ? kLaneInitTxFfePhase : kLaneInitPhases};
    logLaneInit(0, nullptr, when, m_Spec.trainingTime, records);
    // Lane 1 gets records only up to TxFFE and loses its deadline, so lane1Up stays false and
    // bondable refuses until the link trains again. Gen 4 is left out because its lanes are joined
    // by the training itself.
    if (bothLanes && m_Generation < 4 && fault(kLane1StopsAtTxFfe)) {
        logLaneInit(1, nullptr, when, m_Spec.trainingTime, {.to = kLaneInitTxFfePhase});
        m_Lane1UpAt.reset();
    } else if (bothLanes)
        logLaneInit(1, nullptr, when, m_Spec.trainingTime, records);
    else if (m_Spec.width == 2 && fault(kTrainsDisabledPartnerLane))
        for (const Adapter* end : {&m_Downstream, &m_Upstream})
            if (!lane1Of(*end).laneDisabled() && lane1Of(partner(*end)).laneDisabled())
                logLaneInit(1, end, when, m_Spec.trainingTime, {.to = 1});
}

// Renews the link's state for a training that begins at `when` and tells whether both lanes take
// part. It logs no lane records, which leaves train free to choose how far they go.
bool Link::restartTraining(Clock::time_point when)
{
    resetSideband();
    m_AwaitingPartner = false;
    m_StaysInTraining = false;
    m_UpAt = when + m_Spec.trainingTime;
    // The speed must be settled first: RS-FEC requests are separate bits for each generation, and
    // the asymmetric decision below applies only from Gen 4.
    m_Generation = negotiateGeneration();
    m_RsFec = negotiateRsFec(m_Generation);
    const bool bothLanes = m_Spec.width == 2 && lane1sEnabled();
    // A new training undoes bonding, so software's request has to be judged again by updateBonding
    // after a later write.
    m_Bonded = false;
    m_Lane1Dropped = false;
    m_Lane1UpAt.reset();
    if (bothLanes)
        m_Lane1UpAt = m_UpAt;
    const std::uint32_t asymmetry = m_Generation >= 4 ? decideAsymmetry() : TARGET_ASYM_SYMMETRIC;
    m_Asymmetric.reset(asymmetry);
    if (asymmetry != TARGET_ASYM_SYMMETRIC)
        note(std::string("lanes initialised asymmetric: ") + (asymmetry == TARGET_ASYM_TX ? "3 Tx" : "3 Rx") +
             " from " + parent().name() + "'s view");
    // Low power comes last because deepestLowPowerState reads the generation, bonding and
    // asymmetry set above. The null writer makes the entry count as caused by the
    // downstream-facing end.
    m_Power.reset(when);
    allowLowPower(nullptr, when);
    return bothLanes;
}

void Link::trainAwaitingPartner(Clock::time_point now)
{
    train(now, LaneExitCause::Link);
    // Set after train, because restartTraining clears it. It holds until partnerGoesOn or another
    // event trains the link anew or takes it down.
    m_AwaitingPartner = true;
}

void Link::partnerGoesOn(Clock::time_point now)
{
    // The wait was not part of a training that can be finished, so the link starts over from
    // `now`.
    if (m_AwaitingPartner && m_UpAt)
        train(now);
}

// Marks the failure and leaves m_UpAt alone, which lets trainingRecovers tell a link that was
// meant to be up from one that has since gone down.
void Link::trainingFails(Clock::time_point now)
{
    m_TrainingFailsSince = now;
    m_TrainingFailureJudged = false;
}

bool Link::trainingRecovers(Clock::time_point now)
{
    if (!m_TrainingFailsSince)
        return false;
    // Cleared before the test of m_UpAt and before train: a link that went down meanwhile drops
    // the mark without training, and restartTraining would not clear it, so lane1Up would stay
    // false. Only a link that trains again gives true.
    m_TrainingFailsSince.reset();
    if (!m_UpAt)
        return false;
    train(now);
    return true;
}

void Link::resetSideband()
{
    for (Adapter* lane0 : {&m_Downstream, &m_Upstream})
        if (SidebandPort* port = lane0->sideband())
            port->linkDown();
}

void Link::goDown(LaneExitCause cause, Clock::time_point now)
{
    resetSideband();
    // The lanes' exits are logged while m_UpAt and m_Generation still hold, since the records
    // depend on both.
    if (m_UpAt)
        logLanesLeaving(cause, now);
    m_AwaitingPartner = false;
    m_UpAt.reset();
    m_Lane1UpAt.reset();
    m_Bonded = false;
    m_Generation = 0;
    m_RsFec = false;
    m_Asymmetric.reset();
}

// Target speeds and widths are taken up when the link next trains (after a
// Downstream Port Reset, say); lane bonding and lane 1 act at once.
void Link::laneControlWritten(Adapter& lane, std::uint32_t old, Clock::time_point now)
{
    // A write to a link that is down changes nothing yet; the next training reads the stored
    // registers.
    if (!m_UpAt)
        return;
    // The adapter already stores the new value, so the XOR with `old` leaves just the bits this
    // write flipped.
    const std::uint32_t changed = old ^ lane.stored(kLaneControlDword);
    if (lane.lane() == 1 && (changed & LANE_ADP_CS_1_LD) != 0) {
        // Joined lanes cannot lose or gain one on their own, so a change of Lane Disable in either
        // direction costs a full training.
        if (joined()) {
            note("lane 1 of a link on both lanes changed: the link trains again");
            train(now);
            return;
        }
        // A lane 1 of its own in CL0 leaves it at both ends (its adapter already reads the new state).
        if (lane1Up(now))
            for (const Adapter* end : {&m_Downstream, &m_Upstream})
                logLaneLeaving(LaneExitCause::Software, *end, 1, now);
        if (lane.laneDisabled() && up(now) && fault(kLane0RetrainsWithLane1)) {
            note("lane 1 disabled: lane 0 trains again");
            train(now, LaneExitCause::Link);
            return;
        }
        // From here only lane 1 is affected and lane 0 stays up. If lane 1 is still disabled at
        // either end its deadline stays empty; otherwise it trains alone for the full training
        // time.
        m_Lane1UpAt.reset();
        if (m_Spec.width == 2 && lane1sEnabled()) {
            m_Lane1UpAt = now + m_Spec.trainingTime;
            logLaneInit(1, nullptr, now, m_Spec.trainingTime);
        }
    }
    // Any write to a lane 0 that leaves Lane Bonding set asks again, so software may set the bit
    // first and the x2 target in a later write. The flipped bit is passed separately, so an
    // impossible request is noted once and not at every write.
    const bool asks = lane.lane() == 0 && (lane.stored(kLaneControlDword) & LANE_ADP_CS_1_LB) != 0;
    updateBonding(asks, asks && (changed & LANE_ADP_CS_1_LB) != 0, now);
    // The same dword holds the CLx enables and the PM Secondary bit, so low power is judged after
    // each write that did not train the link.
    allowLowPower(&lane, now);
}

// A write of Lane Bonding to either end's lane 0 asks the link to join its
// lanes, which it does once both targets are x2; they stay joined until the
// link trains again or neither lane 0 asks any longer.
void Link::updateBonding(bool asked, bool newlyAsked, Clock::time_point now)
{
    if (m_Bonded) {
        // Losing the request or one of the lanes breaks the bond, and the training clears
        // m_Bonded. A bonded link that keeps both needs nothing more, so repeated requests do no
        // harm.
        if (!bondingAsked() || !canJoinLanes()) {
            note("lanes no longer bonded: the link trains again");
            train(now);
        }
        return;
    }
    if (asked && bondable()) {
        m_Bonded = true;
        // Both lanes get the same new deadline, so the link reads as in training for the bonding
        // time and the lanes come back together.
        m_UpAt = now + model::kBondingTime;
        m_Lane1UpAt = m_UpAt;
        note("lanes bonding");
        // A skew requested while the lanes were separate takes effect now that the receiver has to
        // align them.
        if (m_Skew)
            DeskewJoinedLanes(fabric(), *m_Skew, now);
        // A pending disturbance is taken out as it is used, so it marks one bonding only and its
        // records replace the normal ones. Normal bonding logs both lanes from phase 4 with Lane
        // Bonding Target 1, as phases 1 to 3 were passed when the lanes trained.
        if (const std::optional<PendingDisturbance> disturbed = std::exchange(m_BondingDisturbance, std::nullopt))
            logDisturbedTraining(*disturbed->disturbance, *disturbed->exerciserEnd, 2, now);
        else
            for (unsigned lane = 0; lane < 2; ++lane)
                logLaneInit(lane, nullptr, now, model::kBondingTime, {.from = kLaneInitTsPhase, .lbt = true});
    } else if (newlyAsked) {
        note("lane bonding asked is not possible: both lanes must be enabled at both ends, both ends able to "
             "bond, both targets x2 and the link below Gen 4");
    }
}

void Link::skew(const LaneSkew& skew, Clock::time_point now)
{
    // Kept even when the lanes are not joined, for updateBonding to apply when they bond.
    m_Skew = skew;
    if (joined())
        DeskewJoinedLanes(fabric(), skew, now);
}

// Lane 1 needs a deadline but need not have reached it, so a request made during training can
// succeed. Only the lane count of each target is compared, so asymmetric target bits do not stand
// in the way.
bool Link::bondable() const
{
    return m_Generation < 4 && canJoinLanes() && m_Lane1UpAt &&
           Get(laneControl(m_Downstream), kTargetLanesBits) == TARGET_WIDTH_X2 &&
           Get(laneControl(m_Upstream), kTargetLanesBits) == TARGET_WIDTH_X2;
}

void Link::portControlWritten(Adapter& lane0, Clock::time_point now)
{
    // A start bit that is still set during a running transition does not start it over.
    if ((portControl(lane0) & PORT_CS_19_START_ASYM) != 0 && !m_Asymmetric.inProgress(now))
        startAsymmetric(lane0, now);
    allowLowPower(&lane0, now);
}

// Both ends must ask for matching widths (one three lanes out, the other
// three lanes in, or both symmetric) of a Gen 4 link in CL0 whose ports and
// cable support them; otherwise the router refuses and the start bit clears.
void Link::startAsymmetric(const Adapter& starter, Clock::time_point now)
{
    // The stored targets are each seen from their own end, so they match when one is the other's
    // mirror: three lanes out at the downstream-facing end needs three lanes in at the
    // upstream-facing one.
    const std::uint32_t dfp = Get(laneControl(m_Downstream), LANE_ADP_CS_1_TARGET_ASYM_MASK);
    const std::uint32_t ufp = Get(laneControl(m_Upstream), LANE_ADP_CS_1_TARGET_ASYM_MASK);
    // An empty string means accepted. The order of the checks matters: support is tested only
    // after the targets match and are known values, as SupportsAsymmetric would take any other
    // value as Rx.
    std::string refused;
    if (!up(now) || m_Generation < 4)
        refused = "the link is not in CL0 at Gen 4";
    else if (ufp != Mirrored(dfp) || dfp > TARGET_ASYM_RX)
        refused = "the two ends' targets do not match";
    else if (dfp != TARGET_ASYM_SYMMETRIC &&
             (!SupportsAsymmetric(m_Downstream, dfp) || !SupportsAsymmetric(m_Upstream, ufp) ||
              !m_Spec.cable.asymmetric))
        refused = "a port or the cable does not support it";
    // A refusal leaves m_Asymmetric untouched, so the link keeps its present width.
    if (!refused.empty()) {
        note("asymmetric transition refused: " + refused);
        return;
    }
    // The state is kept from the downstream-facing end's view; readers at the other end mirror it.
    m_Asymmetric.start(dfp, starter, now, fault(kAsymmetricStuck));
    note("asymmetric transition started on " + starter.router().name() + " adapter " +
         std::to_string(starter.number()));
    if (fault(kAsymmetricNoNotification))
        return;
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(EventCode::ASYM_LINK);
    fields.eventInfo = starter.number();
    // Notified now but dated at the end of the transition, so the event falls when the new width
    // is due.
    fabric().notify(starter.router(), fields, now + model::kAsymmetricTransitionTime);
}

std::uint32_t Link::asymmetricRequest(const Adapter& lane0) const
{
    // An asymmetric target written to the register wins. Without one, the upstream-facing end
    // falls back to the request its spec carries, and the downstream-facing end to symmetric.
    const std::uint32_t target = Get(laneControl(lane0), LANE_ADP_CS_1_TARGET_ASYM_MASK);
    if (target == TARGET_ASYM_TX || target == TARGET_ASYM_RX)
        return target;
    return &lane0 == &m_Upstream ? m_Spec.deviceAsymmetricRequest : TARGET_ASYM_SYMMETRIC;
}

// Each end's Link Configuration holds its asymmetric support beside its requests: one end's request
// is met where the other supports the mirrored width and asks for no other, over a cable that
// carries it. Otherwise the link initialises symmetric.
std::uint32_t Link::decideAsymmetry() const
{
    const std::uint32_t down = asymmetricRequest(m_Downstream);
    // Mirrored into the downstream-facing end's view, so that the two requests can be compared
    // directly. If only the upstream-facing end asks, for three lanes in, `up` becomes three lanes
    // out and is what gets decided.
    const std::uint32_t up = Mirrored(asymmetricRequest(m_Upstream));
    const std::uint32_t asked = down != TARGET_ASYM_SYMMETRIC ? down : up;
    // Two requests that disagree cancel each other, and the link initialises symmetric rather than
    // favouring one end.
    if (asked == TARGET_ASYM_SYMMETRIC || (up != TARGET_ASYM_SYMMETRIC && up != asked) || !m_Spec.cable.asymmetric)
        return TARGET_ASYM_SYMMETRIC;
    // Each end is checked for the width as it would see it, so the upstream-facing end is tested
    // with the mirrored view.
    return SupportsAsymmetric(m_Downstream, asked) && SupportsAsymmetric(m_Upstream, Mirrored(asked))
               ? asked
               : TARGET_ASYM_SYMMETRIC;
}

// Hands out queued header damage in order, one entry for each call, and removes it. The result
// tells whether the damage is a single bit; nothing means the header is intact.
std::optional<bool> Link::takeHeaderDamage()
{
    if (m_DamagedHeaders.empty())
        return std::nullopt;
    const bool singleBit = m_DamagedHeaders.front();
    m_DamagedHeaders.pop_front();
    return singleBit;
}

void Link::traffic(const Adapter& sender, Clock::time_point now)
{
    // The end with a packet to send starts the exit, unless it leaves it to its partner (the fault).
    const bool senderUpstream = &sender.router() == &child();
    m_Power.traffic(fault(kClxExitLeftToPartner) ? !senderUpstream : senderUpstream, now, fault(kClxExitFails));
    // m_Lane1Dropped limits this fault to once for each training, as restartTraining clears it.
    // Joined lanes are passed over because lane 1 could not leave CL0 alone there.
    if (m_Lane1Dropped || !tbt3Mode() || !tbt3CompatibleEnd() || joined() || !lane1Up(now) || !fault(kTbt3Lane1Drops))
        return;
    m_Lane1Dropped = true;
    // Logged before the deadline moves, while lane 1 still reads as trained. Lane 0 is left out
    // and carries on.
    logLanesLeaving(LaneExitCause::Link, now, true);
    note("lane 1 left CL0 under traffic: it trains again");
    m_Lane1UpAt = now + m_Spec.trainingTime;
    logLaneInit(1, nullptr, now, m_Spec.trainingTime);
}

// The deepest state both ends enable and support, when the link may enter
// one: symmetric, and carried by one lane or by both joined.
std::optional<AdapterState> Link::deepestLowPowerState(Clock::time_point now) const
{
    if (m_Asymmetric.dfpView(now) != TARGET_ASYM_SYMMETRIC || m_Asymmetric.inProgress(now))
        return std::nullopt;
    // Two separate lanes below Gen 4 keep the link out of low power until bonding joins them. If
    // lane 1 is disabled, the link runs on lane 0 alone and may enter.
    if (!m_Bonded && m_Generation < 4 && m_Spec.width == 2 && lane1sEnabled())
        return std::nullopt;
    // A state counts only when both ends enable it: with CL1 and CL2 enabled at one end and CL0s
    // and CL1 at the other, CL1 is left. The table runs from the deepest state, so the first match
    // is the answer.
    const std::uint32_t enables = laneControl(m_Downstream) & laneControl(m_Upstream);
    const ClxSupport down = AbilitiesOf(m_Downstream).clx;
    const ClxSupport up = AbilitiesOf(m_Upstream).clx;
    for (const LowPowerState& candidate : kLowPowerStates)
        if ((enables & candidate.enable) != 0 && down.*candidate.support && up.*candidate.support)
            return candidate.state;
    return std::nullopt;
}

// The checks run from the strongest cause down: the adapter's own disable, then a link that is not
// there, then lane 1's separate conditions, and only then training and low power.
AdapterState Link::state(const Adapter& lane, Clock::time_point now) const
{
    if (lane.laneDisabled())
        return AdapterState::Disabled;
    if (!m_Connected || !m_UpAt)
        return AdapterState::CLd;
    if (lane.lane() == 1) {
        if (m_Spec.width < 2 || partner(lane).laneDisabled())
            return AdapterState::CLd;
        // A lane 1 of its own answers here and never shows a low-power state; a joined one goes on
        // to share lane 0's answer.
        if (!joined())
            return lane1Up(now) ? AdapterState::CL0 : AdapterState::Training;
    }
    if (!up(now))
        return AdapterState::Training;
    const std::optional<LowPowerEntry> power = m_Power.current(now);
    if (!power)
        return AdapterState::CL0;
    // CL0s is the initiator's transmit direction.
    if (power->state == AdapterState::CL0sTx && (&lane.router() == &child()) != power->upstreamEnd)
        return AdapterState::CL0sRx;
    return power->state;
}

void Link::allowLowPower(const Adapter* writer, Clock::time_point now)
{
    // The PM primary (PM Secondary clear) initiates idle entries; the downstream-facing end when both or neither are.
    const bool downSecondary = (laneControl(m_Downstream) & LANE_ADP_CS_1_PMS) != 0;
    const bool upSecondary = (laneControl(m_Upstream) & LANE_ADP_CS_1_PMS) != 0;
    // Without a writer, as after a training, the change counts as the downstream-facing end's.
    const bool writerUpstream = writer != nullptr && &writer->router() == &child();
    m_Power.allow(deepestLowPowerState(now), downSecondary && !upSecondary, writerUpstream, now,
                  fault(kClxExitFails), fault(kClxNoIdleEntry));
}

void Link::wakeFromLowPower(const Adapter& waker, Clock::time_point now)
{
    // Ending the state from an end is what a packet from it does.
    m_Power.traffic(&waker.router() == &child(), now, fault(kClxExitFails));
}

// Answers for the end that receives the request: the link must be up, and that end must both
// support and enable the state. The requester's own enable is not looked at. A state outside the
// table, such as CL0sRx, is refused, and the test for it comes before the entry is used.
bool Link::acknowledgesLowPower(const Adapter& requester, AdapterState state, Clock::time_point now) const
{
    const Adapter& answering = &requester.router() == &child() ? m_Downstream : m_Upstream;
    const auto candidate = std::find_if(std::begin(kLowPowerStates), std::end(kLowPowerStates),
                                        [state](const LowPowerState& entry) { return entry.state == state; });
    return up(now) && candidate != std::end(kLowPowerStates) && AbilitiesOf(answering).clx.*candidate->support &&
           (laneControl(answering) & candidate->enable) != 0;
}

bool Link::requestLowPower(const Adapter& requester, AdapterState state, Clock::time_point now)
{
    // A refused request changes nothing; the caller learns of it from the result alone.
    if (!acknowledgesLowPower(requester, state, now))
        return false;
    m_Power.request(state, &requester.router() == &child(), now, fault(kClxExitFails));
    return true;
}

void Link::settlePower(Clock::time_point now)
{
    m_Power.settle(now);
}

// Writes a handshake record without touching m_Power, so the link's low-power state stays as it
// was.
void Link::logLowPowerHandshake(ClxRecord::Kind kind, AdapterState state, const Adapter& end,
                                Clock::time_point when) const
{
    ClxRecord record;
    record.kind = kind;
    record.state = state;
    record.upstreamEnd = &end.router() == &child();
    logLowPower(record, when);
}

std::optional<AdapterState> Link::lowPowerState(Clock::time_point now) const
{
    const std::optional<LowPowerEntry> power = m_Power.current(now);
    return power ? std::optional(power->state) : std::nullopt;
}

void Link::logLowPower(const ClxRecord& record, Clock::time_point when) const
{
    const Adapter& initiator = record.upstreamEnd ? m_Upstream : m_Downstream;
    fabric().linkRecord(*this, when, record.upstreamEnd ? PacketDirection::Upstream : PacketDirection::Downstream,
                        LinkRecordType::LowPower, record.bytes(),
                        record.describe(initiator.router().name() + " adapter " + std::to_string(initiator.number())));
}

std::uint32_t Link::speedCode() const
{
    // Gives the negotiated speed from the moment training starts; the register view in LaneStatus
    // shows it only on a trained lane.
    return m_UpAt ? SpeedCodeOf(m_Generation) : 0;
}

std::uint32_t Link::negotiatedWidth(const Adapter& lane, Clock::time_point now) const
{
    // Separate lanes are each x1, even when both are up.
    if (!joined())
        return NEGOTIATED_WIDTH_X1;
    if (fault(kWrongWidth))
        return NEGOTIATED_WIDTH_X1;
    const std::uint32_t view = m_Asymmetric.dfpView(now);
    // The stored view is the downstream-facing end's, so one state reads differently at the two
    // ends: three lanes out at the parent shows as asymmetric Tx there and as asymmetric Rx at the
    // child.
    return AsymmetricWidthCode(&lane.router() == &parent() ? view : Mirrored(view));
}

std::uint32_t Link::portStatus(const Adapter& lane0, Clock::time_point now) const
{
    std::uint32_t status = 0;
    const bool device = &lane0.router() == &child();
    // Set as soon as both lanes are up and able to join, so it can read 1 before software asks for
    // bonding.
    const bool enabled = up(now) && (joined() || (canJoinLanes() && lane1Up(now)));
    if (enabled && !lane0.router().bondingFaulted() && !(device && fault(kBondingBitNotSet)))
        status |= PORT_CS_18_BE;
    if (up(now) && tbt3Mode())
        status |= PORT_CS_18_TCM;
    // Two bits are enough, since RS-FEC is negotiated only at Gen 2 and Gen 3.
    if (up(now) && m_RsFec)
        status |= m_Generation == 2 ? PORT_CS_18_RS_FEC_GEN2 : PORT_CS_18_RS_FEC_GEN3;
    // The cable bits follow the plug and not the training, so they show while the link is still
    // down. They add up: a Gen 4 cable sets both speed bits, a Gen 3 cable only the first.
    if (m_Connected) {
        const unsigned cable = cableGeneration();
        status |= (cable >= 3 ? PORT_CS_18_CABLE_GEN3 : 0) | (cable >= 4 ? PORT_CS_18_CABLE_GEN4 : 0) |
                  (cable >= 4 && m_Spec.cable.asymmetric ? PORT_CS_18_CSA : 0);
    }
    if (m_Asymmetric.inProgress(now))
        status |= PORT_CS_18_TIP;
    return status;
}

bool Link::asymmetricStartPending(const Adapter& lane0, Clock::time_point now) const
{
    // True only for the adapter the transition was started on, so the partner's start bit does not
    // read as set.
    return m_Asymmetric.startedOn(lane0, now);
}

} // namespace fabric
