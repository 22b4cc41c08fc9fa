// The exerciser's disturbed trainings: the link trains again with one of the exerciser's steps
// late or failing, with reserved bits in its TS ordered sets or its Broadcast RT Transaction first
// or last; the port across the link waits, starts again or goes on as lane initialisation asks,
// and each fault of that answer fails the one script that judges it.
//
//   [Host]  the port under test, adapter 1
//     1 |  two lanes, bonded where the disturbance is one of lane bonding
//   [Device 1]  the router the exerciser plays
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/TrainingDisturbance.h"

namespace {

using namespace fabric;
using namespace regs;

class TrainingDisturbances : public LinkBench
{
protected:
    // The disturbance on a bench with the fault (if one is named), the lanes bonded after it for a
    // step of bonding, the link trained; the events since.
    std::vector<BenchEvent> Disturb(const std::string& disturbance, const char* fault, bool bonding)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, fault);
        const std::uint64_t from = m_Bench->events().mark();
        ApplyLinkAction(*m_Fabric, kDevice1, "Train " + disturbance);
        if (bonding)
            Bond();
        Settle();
        return m_Bench->events().events(from);
    }
    // The phases the host's lane 0 records (0 for leaving CL0) in the order of their times, phase 4's
    // steps as one; a disturbance outside lane bonding starts with the lanes leaving CL0. With
    // `device`, the exerciser's end's.
    static std::vector<int> HostLane0(const std::vector<BenchEvent>& events, bool device = false)
    {
        std::vector<std::pair<Clock::time_point, int>> timed;
        for (const BenchEvent& event : events)
            if (const std::optional<LaneRecord> record = LaneRecordOf(event);
                record && record->upstreamEnd == device && record->lane == 0)
                timed.emplace_back(event.when, record->kind == LaneRecord::Kind::Phase ? record->phase : 0);
        std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> phases;
        for (const auto& [when, phase] : timed)
            if (phases.empty() || phases.back() != phase || phase != kLaneInitTsPhase)
                phases.push_back(phase);
        return phases;
    }
};

TEST_F(TrainingDisturbances, ThePortWaitsStartsAgainOrGoesOnAsTheDisturbanceAsks)
{
    const struct {
        const char* disturbance;
        const char* fault;
        bool bond;
        std::vector<int> host;
        // The link comes back to CL0; a port that stops short of it keeps the link in training.
        bool trains = true;
    } rows[] = {
        {"TS1Delay", nullptr, false, {0, 1, 2, 3, 4, 5}},
        {"TS1Delay", "router.lane_init.late_step_abandoned", false, {0, 1, 2, 3, 4, 1, 2, 3, 4, 5}},
        {"LockFailure", nullptr, false, {0, 1, 2, 3, 4, 1, 2, 3, 4, 5}},
        {"LockFailure", "router.lane_init.failed_training_kept", false, {0, 1, 2, 3, 4, 5}},
        {"FailureAfterCl0", nullptr, false, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
        {"FailureAfterCl0", "router.lane_init.failed_training_kept", false, {0, 1, 2, 3, 4, 5}},
        {"BondingTS2Lock2Delay", nullptr, true, {4, 5}},
        {"BondingTS2Lock2Delay", "router.lane_init.late_step_abandoned", true, {4, 1, 2, 3, 4, 5, 4, 5}},
        {"BondingNoTS", nullptr, true, {4, 1, 2, 3, 4, 5, 4, 5}},
        {"BondingNoTS", "router.lane_init.failed_training_kept", true, {4, 5}},
        {"TSReservedBits", nullptr, false, {0, 1, 2, 3, 4, 5}},
        {"TSReservedBits", "router.lane_init.ts_reserved_bits_rejected", false, {0, 1, 2, 3, 4, 1, 2, 3, 4, 5}},
        {"BroadcastRtFirst", nullptr, false, {0, 1, 2, 3, 4, 5}},
        {"BroadcastRtFirst", "router.lane_init.broadcast_rt_first_stalls", false, {0, 1, 2, 3, 1, 2, 3, 4, 5}},
        {"BroadcastRtLast", "router.lane_init.broadcast_rt_first_stalls", false, {0, 1, 2, 3, 4, 5}},
        {"BroadcastRtLast", "router.lane_init.broadcast_rt_last_restarts", false, {0, 1, 2, 3, 1, 2, 3, 4, 5}},
        {"TS1Delay", "router.lane_init.disturbed_training_stalls", false, {0, 1, 2, 3, 4}, false},
        {"TSReservedBits", "router.lane_init.disturbed_training_stalls", false, {0, 1, 2, 3, 4}, false},
        {"BroadcastRtFirst", "router.lane_init.disturbed_training_stalls", false, {0, 1, 2, 3, 4}, false},
        {"LockFailure", "router.lane_init.disturbed_training_stalls", false, {0, 1, 2, 3, 4, 1, 2, 3, 4, 5}},
        {"LockFailure", "router.lane_init.failure_noticed_late", false, {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
        {"FailureAfterCl0", "router.lane_init.failure_noticed_late", false, {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
        {"LockFailure", "router.lane_init.retraining_stalls", false, {0, 1, 2, 3, 4, 1, 2, 3, 4}, false},
        {"TS1Delay", "router.lane_init.retraining_stalls", false, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.disturbance) + (row.fault ? std::string(", ") + row.fault : ""));
        const std::vector<BenchEvent> events = Disturb(row.disturbance, row.fault, row.bond);
        EXPECT_EQ(HostLane0(events), row.host);
        EXPECT_EQ(State(kHost, 1) == AdapterState::CL0, row.trains) << "the link trains";
        EXPECT_EQ(State(kHost, 2) == AdapterState::CL0, row.trains);
    }
}

// The Broadcast RT Transactions come in the order the exerciser keeps, between TxFFE and TS1/TS2.
TEST_F(TrainingDisturbances, TheBroadcastRtTransactionsComeInTheExercisersOrder)
{
    for (const bool first : {true, false}) {
        const std::vector<BenchEvent> events = Disturb(first ? "BroadcastRtFirst" : "BroadcastRtLast", nullptr, false);
        std::vector<std::string> broadcasts;
        for (const BenchEvent& event : events)
            if (event.text.starts_with("Broadcast RT Transaction"))
                broadcasts.push_back(event.text);
        ASSERT_EQ(broadcasts.size(), 2u);
        EXPECT_EQ(broadcasts.front(), first ? "Broadcast RT Transaction from Device 0 0 0 0 0 0 1 adapter 1"
                                            : "Broadcast RT Transaction from Host adapter 1");
    }
}

// A step of lane bonding waits for the bonding: a program that stops first disturbs none, and the
// bonding after the disturbed one is whole again.
TEST_F(TrainingDisturbances, ABondingStepWaitsForTheBondingUnlessTheProgramStops)
{
    const auto exerciser = [this](std::uint64_t from) { return HostLane0(m_Bench->events().events(from), true); };
    BenchBuilder builder;
    builder.host().device(0, 1);
    Build(builder, "router.lane_init.failed_training_kept");
    ApplyLinkAction(*m_Fabric, kDevice1, "Train BondingNoTS");
    m_Fabric->dropLinkActions(1, kDevice1);
    std::uint64_t from = m_Bench->events().mark();
    Bond();
    EXPECT_EQ(exerciser(from), (std::vector<int>{4, 5})) << "a stopped program disturbs nothing";

    ResetPort(kHost, 1);
    ApplyLinkAction(*m_Fabric, kDevice1, "Train BondingNoTS");
    from = m_Bench->events().mark();
    Bond();
    EXPECT_EQ(exerciser(from), (std::vector<int>{1, 2, 3, 4, 5, 4, 5})) << "no TS in its bonding, then again";
    EXPECT_EQ(HostLane0(m_Bench->events().events(from)), (std::vector<int>{4, 5}));
    from = m_Bench->events().mark();
    ResetPort(kHost, 1);
    Bond();
    EXPECT_EQ(exerciser(from), (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 5})) << "the next bonding is whole";
}

// Each part's script on the conforming port and on each lane initialisation fault: only the fault of
// the port's answer to that disturbance fails it.
TEST_F(TrainingDisturbances, EachScriptFailsOnlyOnTheFaultOfItsDisturbance)
{
    const std::string late = "router.lane_init.late_step_abandoned";
    const std::string kept = "router.lane_init.failed_training_kept";
    const std::string reserved = "router.lane_init.ts_reserved_bits_rejected";
    const std::string first = "router.lane_init.broadcast_rt_first_stalls";
    const std::string last = "router.lane_init.broadcast_rt_last_restarts";
    const std::string stalls = "router.lane_init.disturbed_training_stalls";
    const std::string noticed = "router.lane_init.failure_noticed_late";
    const std::string again = "router.lane_init.retraining_stalls";
    const struct {
        const char* script;
        const char* disturbance;
        bool bond;
        // The faults of the port's answer that break it.
        std::vector<std::string> breaking;
    } parts[] = {
        {"TD.4.031_P1.vse", "BroadcastRtLast", false, {last, stalls}},
        {"TD.4.031_P2.vse", "BroadcastRtFirst", false, {first, stalls}},
        {"TD.4.032_P1.vse", "TS1Delay", false, {late, stalls}},
        {"TD.4.032_P2.vse", "TS2Delay", false, {late, stalls}},
        {"TD.4.032_P3.vse", "TS1Lock2Delay", false, {late, stalls}},
        {"TD.4.032_P4.vse", "TS2Lock2Delay", false, {late, stalls}},
        {"TD.4.033_P1.vse", "LockFailure", false, {kept, noticed, again}},
        {"TD.4.033_P2.vse", "TS2Failure", false, {kept, noticed, again}},
        {"TD.4.033_P3.vse", "FailureAfterCl0", false, {kept, noticed, again}},
        {"TD.4.034_P1.vse", "BondingTS1Delay", true, {late, stalls}},
        {"TD.4.034_P2.vse", "BondingTS1Lock2Delay", true, {late, stalls}},
        {"TD.4.034_P3.vse", "BondingTS2Lock2Delay", true, {late, stalls}},
        {"TD.4.035_P1.vse", "BondingNoTS", true, {kept, noticed, again}},
        {"TD.4.035_P2.vse", "BondingBadTS", true, {kept, noticed, again}},
        {"TD.4.035_P3.vse", "BondingCl0Timeout", true, {kept, noticed, again}},
        {"TD.4.036.vse", "TSReservedBits", false, {reserved, stalls}},
    };
    const char* faults[] = {nullptr,      late.c_str(),   kept.c_str(),    reserved.c_str(), first.c_str(),
                            last.c_str(), stalls.c_str(), noticed.c_str(), again.c_str()};
    for (const auto& part : parts) {
        const ModelledScript* script = ModelledScript::Find(part.script);
        ASSERT_NE(script, nullptr) << part.script;
        EXPECT_FALSE(script->judge(TraceContent{}, {})) << part.script << ": no action, the stated verdict";
        for (const char* fault : faults) {
            SCOPED_TRACE(std::string(part.script) + (fault ? std::string(", ") + fault : ", conforming"));
            const std::vector<BenchEvent> events = Disturb(part.disturbance, fault, part.bond);
            const std::optional<ScriptVerdict> verdict = script->judge(TraceContent{events}, {});
            ASSERT_TRUE(verdict);
            const bool broken = fault != nullptr && std::find(part.breaking.begin(), part.breaking.end(), fault) !=
                                                        part.breaking.end();
            EXPECT_EQ(verdict->pass, !broken) << verdict->summary;
            // Lane 1 alone, as "laneParam" asks.
            EXPECT_EQ(script->judge(TraceContent{events}, {{"laneParam", "1"}})->pass, !broken);
            // The records' texts only describe them.
            std::vector<BenchEvent> bare = events;
            for (BenchEvent& event : bare)
                event.text.clear();
            const std::optional<ScriptVerdict> unread = script->judge(TraceContent{bare}, {});
            ASSERT_TRUE(unread);
            EXPECT_EQ(unread->pass, verdict->pass) << unread->summary;
        }
    }
    // A script judges its own part's disturbance.
    const std::vector<BenchEvent> events = Disturb("TS2Delay", nullptr, false);
    EXPECT_FALSE(ModelledScript::Find("TD.4.032_P1.vse")->judge(TraceContent{events}, {})->pass);
}

// The script tells the disturbance from the times of the exerciser's steps against the port's: a
// late TS1 is a step the exerciser's end sent later than the port's end sent its own.
TEST_F(TrainingDisturbances, TheStepsTimesTellWhichStepCameLate)
{
    const std::vector<BenchEvent> events = Disturb("TS1Delay", nullptr, false);
    // The exerciser's (the device's) records of one step moved by `by`.
    const auto moved = [&](LaneStep step, Clock::duration by) {
        std::vector<BenchEvent> changed = events;
        for (BenchEvent& event : changed)
            if (const std::optional<LaneRecord> record = LaneRecordOf(event); record && record->upstreamEnd && record->step == step)
                event.when += by;
        return TraceContent{changed};
    };
    const ModelledScript* ts1 = ModelledScript::Find("TD.4.032_P1.vse");
    ASSERT_NE(ts1, nullptr);
    EXPECT_TRUE(ts1->judge(TraceContent{events}, {})->pass);
    EXPECT_FALSE(ts1->judge(moved(LaneStep::Ts1, -Clock::duration(kLateStepDelay)), {}))
        << "on time, no disturbance: the stated verdict";
    TraceContent ts2Late = moved(LaneStep::Ts1, -Clock::duration(kLateStepDelay));
    for (BenchEvent& event : ts2Late.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event); record && record->upstreamEnd && record->step == LaneStep::Ts2)
            event.when += kLateStepDelay;
    const std::optional<ScriptVerdict> other = ts1->judge(ts2Late, {});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->pass);
    EXPECT_EQ(other->summary, "The exerciser's training disturbance is TS2Delay, not the TS1Delay this script judges.\n");
    EXPECT_TRUE(ModelledScript::Find("TD.4.032_P2.vse")->judge(ts2Late, {})->pass);
}

TEST_F(TrainingDisturbances, UnknownDisturbancesAreRefused)
{
    const LinkActionKind* train = LinkActionKind::Find("Train");
    ASSERT_NE(train, nullptr);
    std::vector<std::int64_t> arguments;
    EXPECT_NE(train->read({"TS3Delay"}, arguments), "");
    EXPECT_NE(train->read({}, arguments), "");
    EXPECT_EQ(train->read({"lockfailure"}, arguments), "") << "any case";
}

} // namespace
