// The exerciser's CLx entry request: the lane adapter across its link answers CL_ACK (and the
// link enters the state) when it supports the state and has it enabled, CL_NACK otherwise or
// when its router refuses the state while enabled, and nothing under the fault; the request and the
// answer cross the link as low-power handshake records. The CL0s exit script reads the answer from
// the trace: a refusal or a silence ends it waiting for CL0s, an entry leaves it to the bench file.
// A disturbed entry is answered alike and, acknowledged, leaves the link in CL0 unless the fault
// makes the adapter enter it anyway; the CLx entry errors script judges that.
//
//   [Host]      the port under test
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
#include "benchsim/fabric/ClxRequest.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkRegisterLayout.h"

namespace clxrequesttest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

class ClxRequests : public LinkBench
{
protected:
    void BuildWith(const RouterSpec& host, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
        if (fault != nullptr)
            builder.fault(fault);
        Build(builder);
        m_From = m_Bench->events().mark();
    }
    std::vector<BenchEvent> Trace() const { return m_Bench->events().events(m_From); }
    // The answers to the entry requests the link carried since the bench was built.
    std::vector<ClxAnswer> Answers() const
    {
        const std::vector<BenchEvent> trace = Trace();
        std::vector<ClxAnswer> answers;
        for (const ClxHandshake& handshake : ClxHandshakesOf(trace))
            answers.push_back(!handshake.answer                               ? ClxAnswer::None
                              : *handshake.answer == ClxRecord::Kind::Ack ? ClxAnswer::Ack
                                                                             : ClxAnswer::Nack);
        return answers;
    }

    std::uint64_t m_From = 0;
};

TEST_F(ClxRequests, TheAnswerFollowsTheEnableTheSupportAndTheRefusals)
{
    const struct {
        const char* name;
        std::uint32_t enables;
        ClxSupport support;
        std::uint32_t refused;
        const char* fault;
        const char* request;
        ClxAnswer answer;
    } cases[] = {
        {"enabled", LANE_ADP_CS_1_CL0S_ENABLE, {}, 0, nullptr, "CL0s", ClxAnswer::Ack},
        {"another state enabled", LANE_ADP_CS_1_CL0S_ENABLE, {}, 0, nullptr, "CL2", ClxAnswer::Nack},
        {"not enabled", 0, {}, 0, nullptr, "CL1", ClxAnswer::Nack},
        {"enabled, not supported", LANE_ADP_CS_1_CL2_ENABLE, {true, true, false}, 0, nullptr, "CL2", ClxAnswer::Nack},
        {"enabled, refused", LANE_ADP_CS_1_CL0S_ENABLE, {}, LANE_ADP_CS_1_CL0S_ENABLE, nullptr, "CL0s",
         ClxAnswer::Nack},
        {"enabled, request ignored", LANE_ADP_CS_1_CL0S_ENABLE, {}, 0, "router.clx.entry_request_ignored", "CL0s",
         ClxAnswer::None},
        {"enabled, refused by the fault", LANE_ADP_CS_1_CL2_ENABLE, {}, 0, "router.clx.enabled_request_refused", "CL2",
         ClxAnswer::Nack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouterSpec host;
        host.clx = c.support;
        host.clxRefused = c.refused;
        BuildWith(host, c.fault);
        const std::uint32_t enables = LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE;
        Write(kHost, 1, kLaneControlDword, c.enables, enables);
        ApplyLinkAction(*m_Fabric, kDevice1, std::string("ClxRequest ") + c.request);
        EXPECT_EQ(Answers(), std::vector<ClxAnswer>{c.answer});
        // The exerciser sends in CL0s: the host receives.
        const AdapterState entered = std::string(c.request) == "CL0s" ? AdapterState::CL0sRx
                                     : std::string(c.request) == "CL1" ? AdapterState::CL1
                                                                       : AdapterState::CL2;
        EXPECT_EQ(State(kHost, 1), c.answer == ClxAnswer::Ack ? entered : AdapterState::CL0)
            << "entered on CL_ACK alone";
    }
}

// Each handshake record reads back; an answer pairs with a request by what it carries and when it
// crossed: from the other end, for the same state, after the request and before that end's next one.
TEST(ClxHandshakeRecords, ReadBackAndPairByTheirEndsTheirStateAndTheirTimes)
{
    for (const ClxRecord::Kind kind : {ClxRecord::Kind::Request, ClxRecord::Kind::Ack, ClxRecord::Kind::Nack,
                                       ClxRecord::Kind::Wake}) {
        ClxRecord record;
        record.kind = kind;
        record.state = AdapterState::CL2;
        record.upstreamEnd = true;
        const std::optional<ClxRecord> read = ClxRecord::From(record.bytes());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->kind, kind);
        EXPECT_EQ(read->state, AdapterState::CL2);
        EXPECT_TRUE(read->upstreamEnd);
    }
    std::uint64_t logged = 0;
    const auto event = [&](ClxRecord::Kind kind, bool upstreamEnd, Clock::duration at,
                           AdapterState state = AdapterState::CL1) {
        BenchEvent out;
        out.kind = BenchEventKind::Packet;
        out.type = LinkRecordType::LowPower;
        out.when = Clock::time_point{} + at;
        out.sequence = logged++;
        ClxRecord record;
        record.kind = kind;
        record.state = state;
        record.upstreamEnd = upstreamEnd;
        out.bytes = record.bytes();
        out.text = record.describe("an adapter");
        return out;
    };
    using Kind = ClxRecord::Kind;
    const std::vector<BenchEvent> events{event(Kind::Request, true, 0us), event(Kind::Ack, true, 1us),
                                         event(Kind::Request, true, 2us), event(Kind::Nack, false, 3us)};
    std::vector<ClxHandshake> handshakes = ClxHandshakesOf(events);
    ASSERT_EQ(handshakes.size(), 2u);
    EXPECT_FALSE(handshakes[0].answer.has_value()) << "its own end's record answers nothing";
    EXPECT_EQ(handshakes[1].answer, ClxRecord::Kind::Nack);

    const struct {
        const char* name;
        std::vector<BenchEvent> events;
        std::optional<ClxRecord::Kind> answer;
    } cases[] = {
        {"after it", {event(Kind::Request, true, 10us), event(Kind::Ack, false, 11us)}, Kind::Ack},
        {"logged before it, crossing after", {event(Kind::Ack, false, 11us), event(Kind::Request, true, 10us)},
         Kind::Ack},
        {"logged after it, crossing before", {event(Kind::Request, true, 10us), event(Kind::Ack, false, 9us)},
         std::nullopt},
        {"for another state", {event(Kind::Request, true, 10us), event(Kind::Ack, false, 11us, AdapterState::CL2)},
         std::nullopt},
        {"after the end's next request",
         {event(Kind::Request, true, 10us), event(Kind::Request, true, 12us), event(Kind::Ack, false, 13us)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handshakes = ClxHandshakesOf(c.events);
        ASSERT_FALSE(handshakes.empty());
        EXPECT_EQ(handshakes.front().answer, c.answer);
    }
}

// The CL0s exit script: refused, it reports a CL_NACK while waiting for CL0s; unanswered, or
// acknowledged with no entry after, it fails waiting; entered, the bench file's verdict holds.
TEST_F(ClxRequests, TheExitScriptEndsWaitingForCl0sWhenTheEntryFails)
{
    const ModelledScript* script = ModelledScript::Find("TD.4.038.vse");
    ASSERT_NE(script, nullptr);
    const struct {
        std::uint32_t refused;
        const char* fault;
        std::optional<bool> pass;
        const char* sentClNack;
    } cases[] = {
        {0, nullptr, std::nullopt, ""},
        {LANE_ADP_CS_1_CL0S_ENABLE, nullptr, true, "1"},
        {0, "router.clx.entry_request_ignored", false, "0"},
        {0, "router.clx.acked_entry_not_made", false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault != nullptr ? c.fault : (c.refused != 0 ? "refused" : "entered"));
        RouterSpec host;
        host.clxRefused = c.refused;
        BuildWith(host, c.fault);
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_CL0S_ENABLE, LANE_ADP_CS_1_CL0S_ENABLE);
        ApplyLinkAction(*m_Fabric, kDevice1, "ClxRequest CL0s");
        const std::optional<ScriptVerdict> verdict = script->judge(TraceContent{Trace()}, {});
        ASSERT_EQ(verdict.has_value(), c.pass.has_value());
        if (!verdict)
            continue;
        EXPECT_EQ(verdict->pass, *c.pass);
        EXPECT_EQ(verdict->variables.at("sentCL_NACK"), c.sentClNack);
        EXPECT_EQ(verdict->variables.at("state_4_38"), "waiting for transition to CL0s ");
    }
    // The entry is what the trace shows: without its record the CL_ACK alone leaves the script waiting,
    // whatever the records' texts say.
    BuildWith(RouterSpec{});
    Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_CL0S_ENABLE, LANE_ADP_CS_1_CL0S_ENABLE);
    ApplyLinkAction(*m_Fabric, kDevice1, "ClxRequest CL0s");
    TraceContent entered{Trace()};
    for (BenchEvent& event : entered.events)
        event.text.clear();
    EXPECT_FALSE(script->judge(entered, {}).has_value());
    std::erase_if(entered.events, [](const BenchEvent& event) {
        const std::optional<ClxRecord> record = ClxRecordOf(event);
        return record && record->kind == ClxRecord::Kind::Entry;
    });
    const std::optional<ScriptVerdict> waiting = script->judge(entered, {});
    ASSERT_TRUE(waiting.has_value());
    EXPECT_FALSE(waiting->pass);
    EXPECT_EQ(waiting->summary, "The port under test acknowledged the CL0s entry request, but the link entered no CL0s.");
}

TEST_F(ClxRequests, ADisturbedEntryLeavesTheLinkInCl0AndTheEntryErrorsScriptJudgesIt)
{
    const ModelledScript* script = ModelledScript::Find("TD.4.037.vse");
    ASSERT_NE(script, nullptr);
    const struct {
        const char* name;
        std::uint32_t enables;
        const char* fault;
        ClxAnswer answer;
        bool entered;
        bool pass;
    } cases[] = {
        {"acknowledged", LANE_ADP_CS_1_CL2_ENABLE, nullptr, ClxAnswer::Ack, false, true},
        {"refused", 0, nullptr, ClxAnswer::Nack, false, true},
        {"entered anyway", LANE_ADP_CS_1_CL2_ENABLE, "router.clx.disturbed_entry_completed", ClxAnswer::Ack, true,
         false},
        {"refused, the fault has nothing to enter", 0, "router.clx.disturbed_entry_completed", ClxAnswer::Nack, false,
         true},
        {"unanswered", LANE_ADP_CS_1_CL2_ENABLE, "router.clx.entry_request_ignored", ClxAnswer::None, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWith(RouterSpec{}, c.fault);
        Write(kHost, 1, kLaneControlDword, c.enables, LANE_ADP_CS_1_CL2_ENABLE);
        ApplyLinkAction(*m_Fabric, kDevice1, "ClxEntryError CL2");
        EXPECT_EQ(Answers(), std::vector<ClxAnswer>{c.answer});
        EXPECT_EQ(State(kHost, 1), c.entered ? AdapterState::CL2 : AdapterState::CL0);
        const std::optional<ScriptVerdict> verdict = script->judge(TraceContent{Trace()}, {{"CLParam", "2"}});
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, c.pass) << verdict->summary;
        EXPECT_FALSE(script->judge(TraceContent{Trace()}, {{"CLParam", "1"}})->pass) << "another state";
    }
    EXPECT_FALSE(script->judge(TraceContent{}, {})) << "no action: the stated verdict";
}

} // namespace clxrequesttest
