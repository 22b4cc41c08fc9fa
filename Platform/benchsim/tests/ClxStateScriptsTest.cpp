// The exerciser's own CLx actions and the CL2, CL1 and CL0s scripts (TD.4.010.vse, TD.4.012.vse,
// TD.4.014.vse) on the trace of a DFP under test: the exerciser enables the state on its end,
// the link idles into it (the port under test, the PM primary, initiates), the exerciser may
// request it and ends it; a fault of the entry, of the answer or of the exit fails the script,
// and a trace without one, or a UFP's, is left to the verdict the bench file states.
//
//   [Host]      the port under test (PM Secondary clear), lane 1 disabled
//     1 |
//   [Device 1]  the router the exerciser plays
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/ClxRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"

namespace clxstatescriptstest {

using namespace fabric;
using namespace regs;

constexpr std::uint32_t kAllClx = LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE;

struct StateUnderTest {
    const char* name; // as the link actions write it
    std::uint32_t enable;
    const char* script;
};

constexpr StateUnderTest kCl2{"CL2", LANE_ADP_CS_1_CL2_ENABLE, "TD.4.010.vse"};
constexpr StateUnderTest kCl1{"CL1", LANE_ADP_CS_1_CL1_ENABLE, "TD.4.012.vse"};
constexpr StateUnderTest kCl0s{"CL0s", LANE_ADP_CS_1_CL0S_ENABLE, "TD.4.014.vse"};

class ClxStateScripts : public LinkBench
{
protected:
    // The product enables `productEnables`; the exerciser enables `state` on its end.
    void Run(const StateUnderTest& state, std::uint32_t productEnables, const char* fault, bool request, bool exit)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, fault);
        Write(kHost, 2, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        Write(kHost, 1, kLaneControlDword, 0, LANE_ADP_CS_1_PMS);
        m_From = m_Bench->events().mark();
        Write(kHost, 1, kLaneControlDword, productEnables, kAllClx);
        ApplyLinkAction(*m_Fabric, kDevice1, std::string("ClxEnable ") + state.name);
        m_Clock.advance(model::kClxEntryIdle);
        if (request)
            ApplyLinkAction(*m_Fabric, kDevice1, std::string("ClxRequest ") + state.name);
        if (exit)
            ApplyLinkAction(*m_Fabric, kDevice1, "ClxExit");
        m_Fabric->catchUp();
    }
    std::optional<ScriptVerdict> Judge(const StateUnderTest& state, const ScriptVariables& variables) const
    {
        const ModelledScript* script = ModelledScript::Find(state.script);
        EXPECT_NE(script, nullptr) << state.script;
        return script ? script->judge(TraceContent{m_Bench->events().events(m_From)}, variables) : std::nullopt;
    }
    std::vector<ClxRecord> Records() const
    {
        std::vector<ClxRecord> records;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (const std::optional<ClxRecord> record = ClxRecordOf(event))
                records.push_back(*record);
        return records;
    }

    std::uint64_t m_From = 0;
};

TEST_F(ClxStateScripts, TheExerciserEnablesItsEndAndEndsTheStateItsPartnerEntered)
{
    Run(kCl2, kCl2.enable, nullptr, false, false);
    EXPECT_NE(Peek(kDevice1, 1, kLaneControlDword) & LANE_ADP_CS_1_CL2_ENABLE, 0u) << "the exerciser's own end";
    EXPECT_EQ(State(kHost, 1), AdapterState::CL2);
    ApplyLinkAction(*m_Fabric, kDevice1, "ClxExit");
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    const std::vector<ClxRecord> records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, ClxRecord::Kind::Entry);
    EXPECT_FALSE(records[0].upstreamEnd) << "the port under test, the PM primary, entered";
    EXPECT_EQ(records[1].kind, ClxRecord::Kind::Wake);
    EXPECT_TRUE(records[1].upstreamEnd) << "the exerciser's wake";
    EXPECT_EQ(records[1].state, AdapterState::CL2);
    EXPECT_EQ(records[2].kind, ClxRecord::Kind::Exit);
    EXPECT_TRUE(records[2].upstreamEnd) << "the exerciser ended it";
}

TEST_F(ClxStateScripts, AFaultOfTheEntryTheAnswerOrTheExitFailsTheScript)
{
    const ScriptVariables dfp{{"PUTSecondary", "0"}, {"CLxSupported", "1"}, {"isCL0s", "0"}};
    const struct {
        const char* name;
        const StateUnderTest& state;
        std::uint32_t productEnables;
        const char* fault;
        bool request;
        bool exit;
        ScriptVariables variables;
        std::optional<std::string> failure; // none: the bench file's verdict holds
    } cases[] = {
        {"CL2 entered and ended", kCl2, kCl2.enable, nullptr, true, true, dfp, std::nullopt},
        {"CL1 entered and ended", kCl1, kCl1.enable, nullptr, false, true, dfp, std::nullopt},
        {"CL0s entered", kCl0s, kCl0s.enable, nullptr, false, false, dfp, std::nullopt},
        {"a deeper state than tested", kCl1, kAllClx, nullptr, false, true, dfp, std::nullopt},
        {"exit fails", kCl2, kCl2.enable, "router.clx.exit_fails", false, true, dfp,
         "The link stayed in CL2 after the exerciser ended it: no return to CL0.\n"},
        {"no idle entry", kCl1, kCl1.enable, "router.clx.no_idle_entry", false, true, dfp,
         "The link never entered CL1 while the port under test, the PM primary, enabled it.\n"},
        {"no idle entry, the exerciser's request enters", kCl2, kCl2.enable, "router.clx.no_idle_entry", true, true,
         dfp, std::nullopt},
        {"request unanswered", kCl2, kCl2.enable, "router.clx.entry_request_ignored", true, true, dfp,
         "The port under test never answered the exerciser's CL2 entry request.\n"},
        {"answer ahead of the request", kCl2, kCl2.enable, "router.clx.answer_ahead_of_request", true, true, dfp,
         "The port under test never answered the exerciser's CL2 entry request.\n"},
        {"request refused", kCl2, kCl1.enable, nullptr, true, false,
         {{"PUTSecondary", "0"}, {"CLxSupported", "1"}},
         "The port under test refused the exerciser's CL2 entry request with CL_NACK, though it enables CL2.\n"},
        {"not supported, not entered", kCl2, 0, nullptr, false, false,
         {{"PUTSecondary", "0"}, {"CLxSupported", "0"}}, std::nullopt},
        {"not supported, entered", kCl0s, kCl0s.enable, nullptr, false, false,
         {{"PUTSecondary", "0"}, {"CLxSupported", "0"}},
         "The link entered CL0s although the port under test does not support it.\n"},
        {"a UFP under test", kCl2, kCl2.enable, "router.clx.exit_fails", false, true,
         {{"PUTSecondary", "1"}, {"CLxSupported", "1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.state, c.productEnables, c.fault, c.request, c.exit);
        const std::optional<ScriptVerdict> verdict = Judge(c.state, c.variables);
        ASSERT_EQ(verdict.has_value(), c.failure.has_value()) << (verdict ? verdict->summary : "");
        if (!verdict)
            continue;
        EXPECT_FALSE(verdict->pass);
        EXPECT_EQ(verdict->summary, *c.failure);
    }
}

} // namespace clxstatescriptstest
