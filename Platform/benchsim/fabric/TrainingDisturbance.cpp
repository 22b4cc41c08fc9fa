// The exerciser's disturbed trainings (TrainingDisturbance.h): the link action, the training it
// takes the link through and how the port across the link answers, with the faults of that answer.
#include "benchsim/fabric/TrainingDisturbance.h"

#include <array>
#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {

const FaultSwitch kLateStepAbandoned{
    "router.lane_init.late_step_abandoned",
    "A port whose link partner is late at a step of lane training or lane bonding, though within the time the port "
    "waits, gives the training up and starts lane initialisation again, so the training delay and bonding delay "
    "tests' scripts find its lane back in phase 1 before CL0."};
const FaultSwitch kFailedTrainingKept{
    "router.lane_init.failed_training_kept",
    "A port whose link partner fails a step of lane training or lane bonding (no symbol lock, no TS2, no or bad TS "
    "ordered sets, CL0 not reached in time, the lanes lost after CL0) takes or keeps its lane in CL0 and does not "
    "start lane initialisation again, so the training fail and bonding fail tests' scripts find CL0 with no new "
    "phase 1."};
const FaultSwitch kTsReservedBitsRejected{
    "router.lane_init.ts_reserved_bits_rejected",
    "A port takes TS1 and TS2 ordered sets with reserved bits set for bad ones: its lane gives the training up and "
    "starts lane initialisation again, so the TS1/TS2 reserved bits test's script finds it back in phase 1."};
const FaultSwitch kBroadcastRtFirstStalls{
    "router.lane_init.broadcast_rt_first_stalls",
    "A port whose link partner sends its Broadcast RT Transaction before the port sent its own does not go on to "
    "TS1/TS2: its lane starts lane initialisation again, so the phase 4 exit test's Part 2 script finds it back "
    "in phase 1."};

namespace {

// Name, what the exerciser does, the kind, the phase it reaches, whether a step of lane bonding.
constexpr std::array<TrainingDisturbance, 16> kTrainingDisturbances{{
    {"BroadcastRtLast", "its Broadcast RT Transaction after the port's",
     DisturbanceKind::BroadcastRtLast, kLaneInitTsPhase, false},
    {"BroadcastRtFirst", "its Broadcast RT Transaction before the port's",
     DisturbanceKind::BroadcastRtFirst, kLaneInitTsPhase, false},
    {"TS1Delay", "TS1 ordered sets late", DisturbanceKind::Late, kLaneInitTsPhase, false},
    {"TS2Delay", "TS2 ordered sets late", DisturbanceKind::Late, kLaneInitTsPhase, false},
    {"TS1Lock2Delay", "late from TS1 to symbol lock", DisturbanceKind::Late, kLaneInitTsPhase, false},
    {"TS2Lock2Delay", "late from TS2 to symbol lock", DisturbanceKind::Late, kLaneInitTsPhase, false},
    {"LockFailure", "no symbol lock", DisturbanceKind::Fails, kLaneInitTsPhase, false},
    {"TS2Failure", "no TS2 ordered sets", DisturbanceKind::Fails, kLaneInitTsPhase, false},
    {"FailureAfterCl0", "the lanes lost after CL0", DisturbanceKind::Fails, kLaneInitPhases, false},
    {"BondingTS1Delay", "TS1 ordered sets of lane bonding late", DisturbanceKind::Late, kLaneInitTsPhase, true},
    {"BondingTS1Lock2Delay", "late from TS1 to symbol lock in lane bonding",
     DisturbanceKind::Late, kLaneInitTsPhase, true},
    {"BondingTS2Lock2Delay", "late from TS2 to symbol lock in lane bonding",
     DisturbanceKind::Late, kLaneInitTsPhase, true},
    {"BondingNoTS", "no TS ordered sets in lane bonding", DisturbanceKind::Fails, kLaneInitTsPhase, true},
    {"BondingBadTS", "incorrect TS ordered sets in lane bonding", DisturbanceKind::Fails, kLaneInitTsPhase, true},
    {"BondingCl0Timeout", "the bonded lanes not in CL0 in time", DisturbanceKind::Fails, kLaneInitTsPhase, true},
    {"TSReservedBits", "reserved bits set in its TS1 and TS2 ordered sets",
     DisturbanceKind::ReservedBits, kLaneInitTsPhase, false},
}};

std::string ReadDisturbance(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    if (words.size() != 1 || FindTrainingDisturbance(words[0]) == nullptr)
        return "expects a disturbance of the training (TS1Delay, LockFailure, BondingNoTS, TSReservedBits, "
               "BroadcastRtFirst, ...)";
    arguments.push_back(FindTrainingDisturbance(words[0]) - kTrainingDisturbances.data());
    return {};
}

void DisturbTraining(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    scene.link.disturbTraining(kTrainingDisturbances.at(static_cast<std::size_t>(arguments.at(0))), scene.exerciser,
                               scene.now);
}

const LinkActionKind kTrain{"Train", "<disturbance>", &ReadDisturbance, &DisturbTraining};

} // namespace

const TrainingDisturbance* FindTrainingDisturbance(std::string_view name)
{
    for (const TrainingDisturbance& disturbance : kTrainingDisturbances)
        if (SameActionName(name, disturbance.name))
            return &disturbance;
    return nullptr;
}

const TrainingDisturbance* TrainingDisturbanceOf(std::string_view note)
{
    if (!note.starts_with(kTrainingDisturbancePrefix))
        return nullptr;
    note.remove_prefix(kTrainingDisturbancePrefix.size());
    return FindTrainingDisturbance(note.substr(0, note.find(':')));
}

void Link::logEndTraining(const Adapter& end, unsigned lanes, std::uint8_t from, const EndTraining& training,
                          bool bonding) const
{
    for (unsigned lane = 0; lane < lanes; ++lane) {
        if (from <= training.to)
            logLaneInit(lane, from, bonding, &end, training.to);
        if (training.leavesCl0) {
            LaneRecord left;
            left.kind = LaneRecord::Kind::LeftCl0;
            left.cause = LaneExitCause::Link;
            left.lane = static_cast<std::uint8_t>(lane);
            left.upstreamEnd = &end == &m_Upstream;
            left.generation = static_cast<std::uint8_t>(m_Generation);
            fabric().packet(left.upstreamEnd ? PacketDirection::Upstream : PacketDirection::Downstream,
                            LaneRecordAddress(end), left.bytes(),
                            left.describe(end.router().name() + " adapter " + std::to_string(end.number())));
        }
        if (!training.startsAgain)
            continue;
        logLaneInit(lane, 1, false, &end);
        if (bonding)
            logLaneInit(lane, kLaneInitTsPhase, true, &end);
    }
}

void Link::disturbTraining(const TrainingDisturbance& disturbance, const Adapter& exerciser, Clock::time_point now)
{
    const Adapter& exerciserEnd = &exerciser.router() == &child() ? m_Upstream : m_Downstream;
    if (disturbance.bonding) {
        m_BondingDisturbance = PendingDisturbance{&disturbance, &exerciserEnd};
        note(std::string("the exerciser disturbs the link's next lane bonding (") + disturbance.what + ")");
        return;
    }
    if (!m_UpAt || !usable()) {
        note("the link is down: the exerciser has no training to disturb");
        return;
    }
    logLanesLeaving(LaneExitCause::Link, now);
    logDisturbedTraining(disturbance, exerciserEnd, restartTraining(now) ? 2 : 1);
}

void Link::logDisturbedTraining(const TrainingDisturbance& disturbance, const Adapter& exerciserEnd, unsigned lanes)
{
    const Adapter& portEnd = &exerciserEnd == &m_Upstream ? m_Downstream : m_Upstream;
    // The notes that frame the training in the trace name no link: the scripts find them by their start.
    fabric().note(std::string(kTrainingDisturbancePrefix) + disturbance.name + ": " + disturbance.what);

    // How the port answers, and what the exerciser's end does.
    const EndTraining completes{kLaneInitPhases, false, false};
    const EndTraining fails{disturbance.phase, disturbance.phase == kLaneInitPhases, true};
    const EndTraining givesUp{disturbance.phase, false, true};
    EndTraining port = completes;
    EndTraining partner = completes;
    std::uint8_t from = disturbance.bonding ? kLaneInitTsPhase : 1;
    switch (disturbance.kind) {
    case DisturbanceKind::Late:
        port = fault(kLateStepAbandoned) ? givesUp : completes;
        break;
    case DisturbanceKind::Fails:
        partner = fails;
        port = fault(kFailedTrainingKept) ? completes : fails;
        break;
    case DisturbanceKind::ReservedBits:
        port = fault(kTsReservedBitsRejected) ? givesUp : completes;
        break;
    case DisturbanceKind::BroadcastRtFirst:
    case DisturbanceKind::BroadcastRtLast: {
        // Both ends up to TS1/TS2, then the two Broadcast RT Transactions in the order the exerciser keeps.
        for (const Adapter* end : {&exerciserEnd, &portEnd})
            logEndTraining(*end, lanes, 1, {kLaneInitTxFfePhase, false, false}, false);
        const bool exerciserFirst = disturbance.kind == DisturbanceKind::BroadcastRtFirst;
        const Adapter* first = exerciserFirst ? &exerciserEnd : &portEnd;
        for (const Adapter* end : {first, first == &portEnd ? &exerciserEnd : &portEnd}) {
            const std::uint8_t bytes[] = {kBroadcastRtTransaction};
            fabric().packet(end == &m_Upstream ? PacketDirection::Upstream : PacketDirection::Downstream, end->number(),
                            bytes,
                            std::string(kBroadcastRtEventPrefix) + " from " + end->router().name() + " adapter " +
                                std::to_string(end->number()));
        }
        from = kLaneInitTsPhase;
        if (exerciserFirst && fault(kBroadcastRtFirstStalls))
            port = {kLaneInitTxFfePhase, false, true};
        break;
    }
    }
    logEndTraining(exerciserEnd, lanes, from, partner, disturbance.bonding);
    logEndTraining(portEnd, lanes, from, port, disturbance.bonding);
    // A new lane initialisation takes another training's time.
    if (m_UpAt && (port.startsAgain || partner.startsAgain))
        m_UpAt = *m_UpAt + m_Spec.trainingTime;
    if (m_Lane1UpAt)
        m_Lane1UpAt = m_UpAt;
    fabric().note(kTrainingDisturbanceOver);
}

} // namespace fabric
