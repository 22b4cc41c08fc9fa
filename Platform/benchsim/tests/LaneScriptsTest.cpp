// The lane scripts on a TBT3-mode link, judged from what a unit in that link records: the lane 0 and
// lane 1 background check by what the link shows when lanes leave CL0 (an end's SBTX low, a new
// training at once, or neither), never by the cause a record's bench-only field names; the TBT3 lane
// initialisation script after the analyzer's unplug-plug, each of its findings beside the fault that
// reaches it.
//
//   [Host]
//     1 |
//   [Hub 1]  TBT3-compatible
//     3 |  the analyzer
//   [Compliance 1 3]  TBT3 router, TBT3 sideband
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkRegisterLayout.h"

namespace lanescriptstest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint8_t kHubDown = 3;
constexpr std::uint32_t kRsFecBoth = PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3;
constexpr const char* kBackgroundCheck = "runLane0Lane1BackgroundCheck.vse";
constexpr const char* kLaneInitialisation = "TD.13.1.003.vse";

class LaneScripts : public LinkBench
{
protected:
    void BuildTbt3(const char* fault = nullptr, CableKind cable = CableKind::Passive)
    {
        RouterSpec compliance;
        compliance.variant = RouterVariant::Tbt3;
        compliance.sideband = SidebandChannel::Tbt3;
        CableSpec spec;
        spec.kind = cable;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(1).tbt3Compatible();
        builder.device(1, kHubDown, compliance).cable(spec).analyzerInLink();
        Build(builder, fault);
        m_From = m_Bench->events().mark();
    }
    TraceContent Trace() const { return LinkTrace(kDevice2, m_From); }
    static std::optional<ScriptVerdict> Judge(const char* script, const TraceContent& trace,
                                              const ScriptVariables& variables = {})
    {
        return ModelledScript::Find(script)->judge(trace, variables);
    }
public:
    // What takes lanes out of CL0 in the background check's cases.
    void Reset() { ResetPort(kDevice1, kHubDown); }
    void DisableLane0AndEnable()
    {
        LaneDisable(kHubDown, true);
        LaneDisable(kHubDown, false);
    }
    void DisableLane1() { LaneDisable(kHubDown + 1, true); }
    // The analyzer pulls the link's cable and puts it back, and the link trains again.
    void UnplugPlug()
    {
        m_Fabric->unplugPlug(std::nullopt, "the analyzer", 100ms);
        m_Clock.advance(100ms);
        m_Fabric->catchUp();
        Settle();
    }

protected:
    void LaneDisable(std::uint8_t adapter, bool disabled)
    {
        Write(kDevice1, adapter, kLaneControlDword, disabled ? LANE_ADP_CS_1_LD : 0, LANE_ADP_CS_1_LD);
        Settle();
    }
    std::uint64_t m_From = 0;
};

// The lane records' exit cause set to `cause`, as a capture that cannot tell it would show any of them.
TraceContent WithCause(TraceContent trace, LaneExitCause cause)
{
    for (BenchEvent& event : trace.events)
        if (std::optional<LaneRecord> record = LaneRecordOf(event); record && record->kind == LaneRecord::Kind::LeftCl0) {
            record->cause = cause;
            event.bytes = record->bytes();
        }
    return trace;
}

// What a verdict says, for comparing: nothing for the bench file's part.
std::string Outcome(const std::optional<ScriptVerdict>& verdict)
{
    if (!verdict)
        return "stated";
    return verdict->pass ? "passed" : "failed " + std::to_string(verdict->failures) + ": " + verdict->summary;
}

struct ExitCase {
    const char* name;
    const char* fault;
    void (LaneScripts::*act)();
    const char* outcome; // "passed", "stated", or a failure's line
};

TEST_F(LaneScripts, TheBackgroundCheckJudgesALaneExitByWhatTheLinkShowsNotByItsRecordedCause)
{
    const ExitCase cases[] = {
        {"Downstream Port Reset", nullptr, &LaneScripts::Reset, "passed"},
        {"lane 0 disabled: the port below disconnects", nullptr, &LaneScripts::DisableLane0AndEnable, "passed"},
        {"lane 1 disabled: it stops, as a failed lane would", nullptr, &LaneScripts::DisableLane1, "stated"},
        {"lane 1 drops under the traffic after a reset", "router.tbt3.lane1_drops", &LaneScripts::Reset,
         "left CL0 and trained again at once, with no reset or disconnect on the link"},
        {"lane 1 disabled and lane 0 trains again", "router.lane.lane0_retrains_with_lane1", &LaneScripts::DisableLane1,
         "Lane 0 of Device 0 0 0 0 0 0 1 adapter 3 left CL0 and trained again at once"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildTbt3(c.fault);
        (this->*c.act)();
        const TraceContent trace = Trace();
        const std::string outcome = Outcome(Judge(kBackgroundCheck, trace));
        if (std::string(c.outcome) == "passed" || std::string(c.outcome) == "stated")
            EXPECT_EQ(outcome, c.outcome);
        else
            EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
        for (const LaneExitCause cause : {LaneExitCause::Software, LaneExitCause::Cable, LaneExitCause::Link})
            EXPECT_EQ(Outcome(Judge(kBackgroundCheck, WithCause(trace, cause))), outcome)
                << "the cause is the bench's own: cause " << static_cast<int>(cause);
    }
}

TEST_F(LaneScripts, TheBackgroundCheckVerdictChangesWithTheRecords)
{
    BuildTbt3();
    Reset();
    TraceContent noSbtx = Trace();
    std::erase_if(noSbtx.events, [](const BenchEvent& event) { return event.kind == BenchEventKind::Signal; });
    EXPECT_EQ(Outcome(Judge(kBackgroundCheck, noSbtx)), "stated")
        << "lanes that stop with no reset or disconnect on the link show nothing of why";

    BuildTbt3("router.tbt3.lane1_drops");
    Reset();
    const TraceContent dropped = Trace();
    ASSERT_FALSE(Judge(kBackgroundCheck, dropped)->pass);
    // Without the new training the lanes only stopped; with the upstream facing port's disconnect the link
    // shows why they left.
    std::optional<Clock::time_point> left; // the drop: the last exit
    for (const BenchEvent& event : dropped.events)
        if (const std::optional<LaneRecord> record = LaneRecordOf(event); record && record->kind == LaneRecord::Kind::LeftCl0)
            left = std::max(left.value_or(event.when), event.when);
    ASSERT_TRUE(left);
    TraceContent stopped = dropped;
    std::erase_if(stopped.events, [&](const BenchEvent& event) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        return record && record->kind == LaneRecord::Kind::Phase && record->phase == 1 && event.when == *left;
    });
    EXPECT_EQ(Outcome(Judge(kBackgroundCheck, stopped)), "stated");
    TraceContent disconnected = dropped;
    BenchEvent low;
    low.kind = BenchEventKind::Signal;
    low.direction = PacketDirection::Upstream;
    low.when = *left;
    low.value = 0;
    disconnected.events.push_back(low);
    EXPECT_EQ(Outcome(Judge(kBackgroundCheck, disconnected)), "passed");

    // Lane 1 stopping leaves its part to the bench file; lane 0 training again beside it fails alone.
    BuildTbt3("router.lane.lane0_retrains_with_lane1");
    DisableLane1();
    const TraceContent retrained = Trace();
    const std::string failed = Outcome(Judge(kBackgroundCheck, retrained));
    EXPECT_EQ(failed.rfind("failed 2: ", 0), 0u) << failed << " (lane 0 at each end)";
    EXPECT_EQ(failed.find("Lane 1 "), std::string::npos) << failed;
    TraceContent lane1Only = retrained;
    std::erase_if(lane1Only.events, [](const BenchEvent& event) {
        const std::optional<LaneRecord> record = LaneRecordOf(event);
        return record && record->lane == 0;
    });
    EXPECT_EQ(Outcome(Judge(kBackgroundCheck, lane1Only)), "stated");
}

struct LaneInitCase {
    const char* name;
    const char* fault;
    CableKind cable;
    bool rsFec; // the iteration's RS-FEC setting, as the port under test is asked for it
    const char* line; // null: the script passes
    // The cable the test says it runs with, when another is plugged: no product fault plugs it.
    std::optional<bool> activeSaid = std::nullopt;
    unsigned failures = 1;
};

// Gen 3, as the test's Gen 3 iterations run it, RS-FEC asked of the hub's downstream facing port.
TEST_F(LaneScripts, TheTbt3LaneInitialisationScriptFailsEachFindingOnItsFault)
{
    const LaneInitCase cases[] = {
        {"passive, RS-FEC off", nullptr, CableKind::Passive, false, nullptr},
        {"passive, RS-FEC on", nullptr, CableKind::Passive, true, nullptr},
        {"active, RS-FEC on", nullptr, CableKind::Tbt3Active, true, nullptr},
        {"RS-FEC used while off", "router.tbt3.rs_fec_one_sided", CableKind::Passive, false,
         "Lane initialisation used RS-FEC where it was off: "},
        {"RS-FEC missing while on", "router.link.rs_fec_not_negotiated", CableKind::Passive, true,
         "Lane initialisation went without RS-FEC where the test and the link partner asked for it: "},
        {"RS-FEC requests read the wrong way round", "router.tbt3.rs_fec_requests_swapped", CableKind::Passive, true,
         "The end under test's Link Configuration did not ask for the RS-FEC the test asked for: ", std::nullopt, 2},
        {"re-timers left out", "router.tbt3.cable_retimers_left_out", CableKind::Tbt3Active, true,
         "The active cable's re-timers took no part in lane initialisation: "},
        {"no CL0", "router.tbt3.plug_training_stalls", CableKind::Passive, true,
         "The link did not reach CL0 in its last lane initialisation."},
        {"re-timers in the passive cable's iteration", nullptr, CableKind::Tbt3Active, true,
         "Cable re-timers took part in lane initialisation of a passive cable: ", false},
    };
    for (const LaneInitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildTbt3(c.fault, c.cable);
        Write(kDevice1, kHubDown, kPortControlDword, c.rsFec ? kRsFecBoth : 0, kRsFecBoth);
        UnplugPlug();
        const ScriptVariables variables{{"LINK_GEN", "2"},
                                        {"RS_FEC_ENCODING", c.rsFec ? "1" : "0"},
                                        {"activeCable", c.activeSaid.value_or(c.cable != CableKind::Passive) ? "1" : "0"}};
        const ScriptVerdict verdict = *Judge(kLaneInitialisation, Trace(), variables);
        if (!c.line) {
            EXPECT_TRUE(verdict.pass) << verdict.summary;
            continue;
        }
        EXPECT_FALSE(verdict.pass);
        EXPECT_EQ(verdict.failures, c.failures) << verdict.summary;
        EXPECT_NE(verdict.summary.find(c.line), std::string::npos) << verdict.summary;
    }
}

} // namespace lanescriptstest
