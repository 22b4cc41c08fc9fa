// The logical layer's lane initialisation scripts judged on the trace of a
// link that trained as the bench came up, beside a speed it did not train at.
//
//   [Host] 1 -> [Device 1]  Gen 3
#include <gtest/gtest.h>

#include "LinkBench.h"
#include "RouterClient.h"
#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"

namespace {

ScriptVerdict Judge(Bench& bench, const char* script, const ScriptVariables& variables)
{
    const ModelledScript* modelled = ModelledScript::Find(script);
    EXPECT_NE(modelled, nullptr) << script;
    const TraceContent trace{bench.events().events(0)};
    return modelled ? modelled->judge(trace, variables).value_or(ScriptVerdict{false, 1}) : ScriptVerdict{false, 1};
}

TEST(LaneInitialisationScripts, ThePhasesOfATrainedLinkPassAndAnotherSpeedFindsNone)
{
    RouterBench bench;
    bench.make(BenchBuilder().host().device(0, 1));
    bench.clock().advance(std::chrono::seconds(1));
    // The analyzer's LINK_GEN: 2 is Gen 3, 1 Gen 2; test direction 2 the DFP end.
    const ScriptVerdict trained = Judge(bench.bench(), "TD.4.009.vse", {{"LINK_GEN", "2"}, {"LINK_WIDTH", "1"}, {"testDirParam", "2"}});
    EXPECT_TRUE(trained.pass) << trained.summary;
    const ScriptVerdict slower = Judge(bench.bench(), "TD.4.009.vse", {{"LINK_GEN", "1"}, {"LINK_WIDTH", "1"}, {"testDirParam", "3"}});
    EXPECT_FALSE(slower.pass);

    const ScriptVerdict phases = Judge(bench.bench(), "TD.4.005.vse", {{"LINK_GEN", "2"}, {"LINK_WIDTH", "1"}});
    EXPECT_EQ(phases.variables.at("LLState"), "Test passed") << phases.summary;
    EXPECT_EQ(phases.variables.at("TxAddrStateLane0"), "Test passed");
    EXPECT_EQ(phases.variables.at("RxAddrStateLane0"), "Test passed");
    EXPECT_NE(phases.variables.at("CountTS1LBT0"), "0");
    EXPECT_EQ(phases.variables.at("foundLRDTuning"), "0") << "nobody wrote an LRD Tuning";
    const ScriptVerdict other = Judge(bench.bench(), "TD.4.005.vse", {{"LINK_GEN", "1"}, {"LINK_WIDTH", "1"}});
    EXPECT_EQ(other.variables.at("TxAddrStateLane0"), "Phase 0") << "no lane trained at Gen 2";
}

// The training that bonds the lanes sends TS1/TS2 with LBT 1, beside those of each lane training
// alone with LBT 0; a router that leaves LBT clear sends none with LBT 1.
class LaneInitialisationBonding : public LinkBench
{};

TEST_F(LaneInitialisationBonding, TheTrainingThatBondsTheLanesSetsLbtUnlessTheRouterLeavesItClear)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "LBT left clear" : "conforming");
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, faulty ? "router.lane_init.no_lbt" : nullptr);
        Bond();
        const ScriptVerdict phases = Judge(*m_Bench, "TD.4.005.vse", {{"LINK_GEN", "2"}, {"LINK_WIDTH", "2"}});
        EXPECT_NE(phases.variables.at("CountTS1LBT0"), "0");
        EXPECT_NE(phases.variables.at("CountTS2LBT0"), "0");
        EXPECT_EQ(phases.variables.at("CountTS1LBT1") == "0", faulty);
        EXPECT_EQ(phases.variables.at("CountTS2LBT1") == "0", faulty);
        EXPECT_EQ(phases.variables.at("LLState"), "Test passed") << "the lanes train all the same";
    }
}

} // namespace

// A lane 1 that stops at TxFFE: phases 3 and 4 and lane 1's phase 5 are not reached at either end,
// and lane bonding cannot join the lanes.
TEST_F(LaneInitialisationBonding, ALane1StoppedAtTxFfeFailsThePhasesAndTheAdapterScript)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "lane 1 stops at TxFFE" : "conforming");
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, faulty ? "router.lane_init.lane1_stops_at_txffe" : nullptr);
        Bond();
        const ScriptVariables x2{{"LINK_GEN", "2"}, {"LINK_WIDTH", "2"}, {"testDirParam", "2"}};
        const ScriptVerdict phases = Judge(*m_Bench, "TD.4.005.vse", x2);
        EXPECT_EQ(phases.variables.at("LLState"), faulty ? "Phase 3" : "Test passed");
        EXPECT_EQ(phases.variables.at("TxAddrStateLane1"), faulty ? "Phase 3" : "Test passed");
        EXPECT_EQ(phases.variables.at("RxAddrStateLane1"), faulty ? "Phase 3" : "Test passed");
        EXPECT_EQ(phases.variables.at("TxAddrStateLane0"), "Test passed") << "lane 0 trains";
        EXPECT_EQ(Judge(*m_Bench, "TD.4.009.vse", x2).pass, !faulty);
        EXPECT_EQ(State(kHost, 2) == fabric::regs::AdapterState::CL0, !faulty) << "lane 1 stays in training";
    }
}

// A Gen 4 link whose lanes train at Gen 3 while both ends report Gen 4: the registers say Gen 4,
// and only the trace shows no lane trained at that speed.
//   [Host] 1 -> [Device 1]  Gen 4
TEST_F(LaneInitialisationBonding, AGen4LinkTrainedAtGen3ShowsOnlyInTheTrace)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "trained at Gen 3" : "conforming");
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).link(Gen4());
        Build(builder, faulty ? "router.lane_init.gen4_trained_at_gen3" : nullptr);
        EXPECT_EQ(Field(kHost, 1, fabric::regs::kLaneControlDword, fabric::regs::LANE_ADP_CS_1_CURRENT_SPEED_MASK),
                  fabric::regs::SpeedCodeOf(4))
            << "both ends report Gen 4";
        // The analyzer's LINK_GEN 4 is Gen 4, 2 Gen 3.
        const ScriptVerdict gen4 = Judge(*m_Bench, "TD.4.005.vse", {{"LINK_GEN", "4"}, {"LINK_WIDTH", "2"}});
        EXPECT_EQ(gen4.pass, !faulty) << gen4.summary;
        for (const char* state : {"LLState", "TxAddrStateLane0", "TxAddrStateLane1", "RxAddrStateLane0", "RxAddrStateLane1"})
            EXPECT_EQ(gen4.variables.at(state), faulty ? "Phase 0" : "Test passed") << state;
        const ScriptVerdict gen3 = Judge(*m_Bench, "TD.4.005.vse", {{"LINK_GEN", "2"}, {"LINK_WIDTH", "2"}});
        EXPECT_EQ(gen3.variables.at("LLState") == "Test passed", faulty) << "what the lanes did train at";
    }
}
