// The exerciser's disturbed trainings (TrainingDisturbance.h): the link action, the training it
// takes the link through and how the port across the link answers, with the faults of that answer.
#include "benchsim/fabric/TrainingDisturbance.h"

#include <array>
#include <string>

#include "benchsim/Bench.h"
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
const FaultSwitch kDisturbedTrainingStalls{
    "router.lane_init.disturbed_training_stalls",
    "A port whose link partner is late at a step of lane training or lane bonding, sets reserved bits in its TS1 and "
    "TS2 or sends its Broadcast RT Transaction before or after the port's stops in TS1/TS2: its lane neither reaches "
    "CL0 nor starts lane initialisation again, and the link stays in training until it trains again, so the phase 4 "
    "exit, training delay, bonding delay and reserved bits tests' scripts find it short of CL0."};
const FaultSwitch kFailureNoticedLate{
    "router.lane_init.failure_noticed_late",
    "A port whose link partner fails a step of lane training or lane bonding takes or keeps its lane in CL0 as if "
    "nothing had gone wrong and starts lane initialisation again only from there, so the training fail and bonding "
    "fail tests' scripts find it in CL0 when it starts again."};
const FaultSwitch kRetrainingStalls{
    "router.lane_init.retraining_stalls",
    "A port that starts lane initialisation again after its link partner failed a step of lane training or lane "
    "bonding stops the new one in TS1/TS2, and the link stays in training until it trains again, so the training "
    "fail and bonding fail tests' scripts find no CL0 in the new lane initialisation."};
const FaultSwitch kBroadcastRtLastRestarts{
    "router.lane_init.broadcast_rt_last_restarts",
    "A port whose link partner sends its Broadcast RT Transaction after the port sent its own gives up waiting for it "
    "and starts lane initialisation again, so the phase 4 exit test's Part 1 script finds it back in phase 1."};
const FaultSwitch kBroadcastRtFirstStalls{
    "router.lane_init.broadcast_rt_first_stalls",
    "A port whose link partner sends its Broadcast RT Transaction before the port sent its own does not go on to "
    "TS1/TS2: its lane starts lane initialisation again, so the phase 4 exit test's Part 2 script finds it back "
    "in phase 1."};

namespace {

// Name, what the exerciser does, the kind, the phase it reaches, whether a step of lane bonding, its step.
constexpr std::array<TrainingDisturbance, 16> kTrainingDisturbances{{
    {"BroadcastRtLast", "its Broadcast RT Transaction after the port's",
     DisturbanceKind::BroadcastRtLast, kLaneInitTsPhase, false, LaneStep::None},
    {"BroadcastRtFirst", "its Broadcast RT Transaction before the port's",
     DisturbanceKind::BroadcastRtFirst, kLaneInitTsPhase, false, LaneStep::None},
    {"TS1Delay", "TS1 ordered sets late", DisturbanceKind::Late, kLaneInitTsPhase, false, LaneStep::Ts1},
    {"TS2Delay", "TS2 ordered sets late", DisturbanceKind::Late, kLaneInitTsPhase, false, LaneStep::Ts2},
    {"TS1Lock2Delay", "late from TS1 to symbol lock", DisturbanceKind::Late, kLaneInitTsPhase, false,
     LaneStep::Ts1Lock2},
    {"TS2Lock2Delay", "late from TS2 to symbol lock", DisturbanceKind::Late, kLaneInitTsPhase, false,
     LaneStep::Ts2Lock2},
    {"LockFailure", "no symbol lock", DisturbanceKind::Fails, kLaneInitTsPhase, false, LaneStep::Ts1},
    {"TS2Failure", "no TS2 ordered sets", DisturbanceKind::Fails, kLaneInitTsPhase, false, LaneStep::Ts1Lock2},
    {"FailureAfterCl0", "the lanes lost after CL0", DisturbanceKind::Fails, kLaneInitPhases, false,
     LaneStep::Ts2Lock2},
    {"BondingTS1Delay", "TS1 ordered sets of lane bonding late", DisturbanceKind::Late, kLaneInitTsPhase, true,
     LaneStep::Ts1},
    {"BondingTS1Lock2Delay", "late from TS1 to symbol lock in lane bonding", DisturbanceKind::Late,
     kLaneInitTsPhase, true, LaneStep::Ts1Lock2},
    {"BondingTS2Lock2Delay", "late from TS2 to symbol lock in lane bonding", DisturbanceKind::Late,
     kLaneInitTsPhase, true, LaneStep::Ts2Lock2},
    {"BondingNoTS", "no TS ordered sets in lane bonding", DisturbanceKind::Fails, kLaneInitTsPhase, true,
     LaneStep::None},
    {"BondingBadTS", "incorrect TS ordered sets in lane bonding", DisturbanceKind::Fails, kLaneInitTsPhase, true,
     LaneStep::Ts2Lock2, true},
    {"BondingCl0Timeout", "the bonded lanes not in CL0 in time", DisturbanceKind::Fails, kLaneInitTsPhase, true,
     LaneStep::Ts2Lock2},
    {"TSReservedBits", "reserved bits set in its TS1 and TS2 ordered sets",
     DisturbanceKind::ReservedBits, kLaneInitTsPhase, false, LaneStep::None},
}};

// A step the port sees later from its partner than it sent its own is late beyond any capture's
// jitter by this much.
constexpr std::chrono::microseconds kLateStepTolerance{1};

LaneStep NextStep(LaneStep step)
{
    return step == LaneStep::Ts2Lock2 ? LaneStep::None : static_cast<LaneStep>(static_cast<unsigned>(step) + 1);
}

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
    logDisturbedTraining(disturbance, exerciserEnd, restartTraining(now) ? 2 : 1, now);
}

void Link::logDisturbedTraining(const TrainingDisturbance& disturbance, const Adapter& exerciserEnd, unsigned lanes,
                                Clock::time_point start)
{
    const Adapter& portEnd = &exerciserEnd == &m_Upstream ? m_Downstream : m_Upstream;
    fabric().note(std::string("the exerciser disturbs the training: ") + disturbance.name + ", " + disturbance.what);
    const Clock::duration length = disturbance.bonding ? Clock::duration(model::kBondingTime) : m_Spec.trainingTime;
    LaneInitRecords plain;
    if (disturbance.bonding) {
        plain.from = kLaneInitTsPhase;
        plain.lbt = true;
    }
    // How each end's records go, and whether it starts lane initialisation again after them.
    LaneInitRecords exerciserRecords = plain;
    LaneInitRecords portRecords = plain;
    bool exerciserAgain = false;
    bool portAgain = false;
    bool lostAtCl0 = false;
    // Where an end that sends nothing more goes on from: the training's start, or its Broadcast RT Transaction.
    Clock::time_point resumeAt = start;
    const auto stopsAfter = [](LaneInitRecords& records, LaneStep step) {
        records.to = kLaneInitTsPhase;
        records.lastStep = step;
    };
    switch (disturbance.kind) {
    case DisturbanceKind::Late:
        exerciserRecords.lateFromPhase = kLaneInitTsPhase;
        exerciserRecords.lateFromStep = disturbance.step;
        exerciserRecords.late = kLateStepDelay;
        if (fault(kLateStepAbandoned)) {
            stopsAfter(portRecords, disturbance.step);
            portAgain = true;
        } else if (fault(kDisturbedTrainingStalls)) {
            stopsAfter(portRecords, disturbance.step);
        } else {
            // The port waits: its next step, or its CL0 entry, comes as late.
            const LaneStep next = NextStep(disturbance.step);
            portRecords.lateFromPhase = next == LaneStep::None ? kLaneInitPhases : kLaneInitTsPhase;
            portRecords.lateFromStep = next;
            portRecords.late = kLateStepDelay;
        }
        break;
    case DisturbanceKind::Fails:
        exerciserAgain = true;
        exerciserRecords.badTs = disturbance.badTs;
        lostAtCl0 = disturbance.phase == kLaneInitPhases;
        if (!lostAtCl0) {
            if (disturbance.step == LaneStep::None)
                exerciserRecords.to = kLaneInitTsPhase - 1;
            else
                stopsAfter(exerciserRecords, disturbance.step);
        }
        if (!fault(kFailedTrainingKept)) {
            portAgain = true;
            // The port goes as far as its partner lets it, its own TS1 at the least.
            if (!lostAtCl0 && !fault(kFailureNoticedLate))
                stopsAfter(portRecords, std::max(disturbance.step, LaneStep::Ts1));
        }
        break;
    case DisturbanceKind::ReservedBits:
        exerciserRecords.reservedBits = true;
        if (fault(kTsReservedBitsRejected)) {
            stopsAfter(portRecords, LaneStep::Ts1);
            portAgain = true;
        } else if (fault(kDisturbedTrainingStalls)) {
            stopsAfter(portRecords, LaneStep::Ts2Lock2);
        }
        break;
    case DisturbanceKind::BroadcastRtFirst:
    case DisturbanceKind::BroadcastRtLast: {
        // Both ends up to TS1/TS2, then the two Broadcast RT Transactions in the order the exerciser keeps.
        LaneInitRecords upToTxFfe = plain;
        upToTxFfe.to = kLaneInitTxFfePhase;
        Clock::time_point at = start;
        for (unsigned lane = 0; lane < lanes; ++lane)
            at = std::max(at, logLaneInit(lane, nullptr, start, length, upToTxFfe));
        const bool exerciserFirst = disturbance.kind == DisturbanceKind::BroadcastRtFirst;
        const Adapter* first = exerciserFirst ? &exerciserEnd : &portEnd;
        for (const Adapter* end : {first, first == &portEnd ? &exerciserEnd : &portEnd}) {
            const std::uint8_t bytes[] = {kBroadcastRtTransaction};
            record(LinkRecordType::BroadcastRt, *end, at, bytes,
                   std::string(kBroadcastRtEventPrefix) + " from " + end->router().name() + " adapter " +
                       std::to_string(end->number()));
        }
        resumeAt = at;
        for (LaneInitRecords* records : {&exerciserRecords, &portRecords}) {
            records->from = kLaneInitTsPhase;
            records->timedFromPhase1 = true;
        }
        if (fault(exerciserFirst ? kBroadcastRtFirstStalls : kBroadcastRtLastRestarts)) {
            portRecords.to = kLaneInitTxFfePhase;
            portAgain = true;
        } else if (fault(kDisturbedTrainingStalls)) {
            stopsAfter(portRecords, LaneStep::Ts2Lock2);
        }
        break;
    }
    }
    // The port that noticed nothing keeps its lanes in CL0 when its partner's are lost.
    const bool portKeepsCl0 = fault(kFailedTrainingKept) || fault(kFailureNoticedLate);
    const auto logEnd = [&](const Adapter& end, const LaneInitRecords& records, bool again) {
        Clock::time_point last = resumeAt;
        for (unsigned lane = 0; lane < lanes; ++lane) {
            last = std::max(last, logLaneInit(lane, &end, start, length, records));
            if (!lostAtCl0 || (&end == &portEnd && portKeepsCl0))
                continue;
            LaneRecord left;
            left.kind = LaneRecord::Kind::LeftCl0;
            left.cause = LaneExitCause::Link;
            left.lane = static_cast<std::uint8_t>(lane);
            left.upstreamEnd = &end == &m_Upstream;
            left.generation = static_cast<std::uint8_t>(m_Generation);
            record(LinkRecordType::Lane, end, last, left.bytes(),
                   left.describe(end.router().name() + " adapter " + std::to_string(end.number())));
        }
        if (!again)
            return;
        // A new lane initialisation from phase 1, bonding again where the disturbed one bonded.
        const bool newOneStalls = &end == &portEnd && disturbance.kind == DisturbanceKind::Fails && fault(kRetrainingStalls);
        const LaneInitRecords again1{.to = newOneStalls ? kLaneInitTsPhase : kLaneInitPhases};
        for (unsigned lane = 0; lane < lanes; ++lane) {
            const Clock::time_point trained = logLaneInit(lane, &end, last + kRestartAfter, m_Spec.trainingTime, again1);
            if (disturbance.bonding && !newOneStalls)
                logLaneInit(lane, &end, trained, model::kBondingTime, plain);
        }
    };
    logEnd(exerciserEnd, exerciserRecords, exerciserAgain);
    logEnd(portEnd, portRecords, portAgain);
    // A port that stopped short of CL0 keeps the link in training until it trains again.
    if (portRecords.to < kLaneInitPhases && !portAgain)
        m_StaysInTraining = true;
    if (portAgain && disturbance.kind == DisturbanceKind::Fails && fault(kRetrainingStalls))
        m_StaysInTraining = true;
    // A new lane initialisation takes another training's time; a late step the time the port waits.
    if (m_UpAt && (portAgain || exerciserAgain))
        m_UpAt = *m_UpAt + m_Spec.trainingTime;
    else if (m_UpAt && disturbance.kind == DisturbanceKind::Late)
        m_UpAt = *m_UpAt + kLateStepDelay;
    if (m_Lane1UpAt)
        m_Lane1UpAt = m_UpAt;
}

const TrainingDisturbance* RecogniseTrainingDisturbance(const EndTrainingSeen& exerciser, const EndTrainingSeen& port,
                                                        std::optional<bool> exerciserFirst)
{
    const auto find = [&](DisturbanceKind kind, LaneStep step, bool badTs = false) -> const TrainingDisturbance* {
        for (const TrainingDisturbance& disturbance : kTrainingDisturbances)
            if (disturbance.kind == kind && disturbance.bonding == exerciser.bonding &&
                (kind == DisturbanceKind::ReservedBits || kind == DisturbanceKind::BroadcastRtFirst ||
                 kind == DisturbanceKind::BroadcastRtLast || disturbance.step == step) &&
                disturbance.badTs == badTs && (kind != DisturbanceKind::Fails || !exerciser.lostAtCl0 ||
                                               disturbance.phase == kLaneInitPhases))
                return &disturbance;
        return nullptr;
    };
    if (exerciser.reservedBits)
        return find(DisturbanceKind::ReservedBits, LaneStep::None);
    if (exerciserFirst)
        return find(*exerciserFirst ? DisturbanceKind::BroadcastRtFirst : DisturbanceKind::BroadcastRtLast,
                    LaneStep::None);
    // A step that came later from the exerciser than the port sent its own.
    for (std::size_t i = 0; i < std::size(kLaneSteps); ++i)
        if (exerciser.steps[i] && port.steps[i] && *exerciser.steps[i] > *port.steps[i] + kLateStepTolerance)
            return find(DisturbanceKind::Late, kLaneSteps[i]);
    if (exerciser.lostAtCl0)
        return find(DisturbanceKind::Fails, LaneStep::Ts2Lock2);
    if (exerciser.cl0)
        return nullptr;
    // It stopped short of CL0: after the last step it sent.
    LaneStep last = LaneStep::None;
    for (std::size_t i = 0; i < std::size(kLaneSteps); ++i)
        if (exerciser.steps[i])
            last = kLaneSteps[i];
    if (!exerciser.bonding && exerciser.reached < kLaneInitTsPhase)
        return nullptr;
    return find(DisturbanceKind::Fails, last, exerciser.badTs);
}

} // namespace fabric
