// The exerciser as the connection manager of the router below it (UFP set-ups):
// it enumerates that router and reads and writes it down the link, with HEC
// errors or reserved bits in the transport headers; the router answers the
// exerciser, whose answers go no further, and the scripts of TD 5.001 and
// TD 5.101 judge the link's crossings.
//
//   [Host] 1 -> [Device 1]: the exerciser stands in the host's adapter 1,
//   driving the device's port
#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ControlPacketEngine.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/RouterRegisters.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace exerciserrequesttest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

class ExerciserRequests : public LinkBench
{
protected:
    // The device not enumerated: the exerciser is its connection manager.
    void Make(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, fault, false);
        m_Client->take();
        m_From = m_Bench->events().mark();
    }
    void Act(std::string_view line) { ApplyLinkAction(*m_Fabric, kDevice1, line); }
    // The exerciser enumerates the device, sets its HEC Error Enable and reads it with a single-bit
    // and then a multi-bit HEC error.
    void SendHecErrors()
    {
        Make();
        Act("CmEnumerate");
        Act("CmWrite Adapter 1 Dword 5 Value 0x20000000");
        Act("CmRead Router Dword 0 HecError Single");
        Act("CmRead Router Dword 0 HecError Multi");
        m_Clock.advance(1ms);
    }
    // The crossings of the device's link in one direction whose trace text holds `text`.
    std::size_t Crossings(PacketDirection direction, const std::string& text) const
    {
        std::size_t count = 0;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            count += event.link == kDevice1.value() && event.direction == direction &&
                             event.text.find(text) != std::string::npos
                         ? 1
                         : 0;
        return count;
    }
    // What a unit in the device's link records since the mark.
    TraceContent LinkTrace() const { return LinkBench::LinkTrace(kDevice1, m_From); }
    static ScriptVerdict JudgeTrace(const char* script, const TraceContent& trace, const ScriptVariables& variables)
    {
        return ModelledScript::Find(script)->judge(trace, variables).value();
    }
    ScriptVerdict Judge(const char* script, const ScriptVariables& variables) const
    {
        return JudgeTrace(script, LinkTrace(), variables);
    }
    std::size_t ErrHecAtTheHost()
    {
        std::size_t count = 0;
        for (const Answer& answer : m_Client->take())
            count += answer.is(EventCode::ERR_HEC) ? 1 : 0;
        return count;
    }

    std::uint64_t m_From = 0;
};

TEST_F(ExerciserRequests, TheRouterBelowAnswersTheExerciserAlone)
{
    Make();
    Act("CmRead Adapter 1 Dword 5");
    EXPECT_EQ(Refusals("its topology ID is not valid"), 1u) << "not enumerated yet: router space only";
    Act("CmEnumerate");
    EXPECT_NE(m_Fabric->peek(kDevice1, Space::Router, 0, ROUTER_CS_3).value_or(0) & ROUTER_CS_3_VALID, 0u);
    EXPECT_EQ(Crossings(PacketDirection::Downstream, "write request"), 3u);
    EXPECT_EQ(Crossings(PacketDirection::Upstream, "write response"), 3u);
    Act("CmWrite Adapter 1 Dword 5 Value 0x20000000");
    EXPECT_EQ(Peek(kDevice1, 1, ADP_CS_5) & ADP_CS_5_HEE, ADP_CS_5_HEE);
    Act("CmRead Adapter 1 Dword 5");
    EXPECT_EQ(Crossings(PacketDirection::Upstream, "read response"), 1u);
    EXPECT_TRUE(m_Client->take().empty()) << "the answers end at the exerciser";
}

// A single-bit HEC error is corrected and answered; a multi-bit one drops the request, counts in
// ADP_CS_6 and raises ERR_HEC while HEC Error Enable is set, resent until the exerciser acknowledges.
TEST_F(ExerciserRequests, HecErrorsInTheHeadersTheExerciserSendsDown)
{
    const struct {
        const char* fault;
        bool enabled;
        bool singleAnswered;
        std::uint32_t count;
        bool errHec;
        bool multiAnswered = false;
    } cases[] = {
        {nullptr, true, true, 1, true},
        {nullptr, false, true, 1, false},
        {"router.hec.single_bit_not_corrected", false, false, 2, false},
        {"router.hec.notification_ignores_enable", false, true, 1, true},
        {"router.hec.notification_missing", true, true, 1, false},
        {"router.hec.multi_bit_taken", true, true, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault != nullptr ? c.fault : "conforming") + (c.enabled ? ", enabled" : ""));
        Make(c.fault);
        Act("CmEnumerate");
        Act(c.enabled ? "CmWrite Adapter 1 Dword 5 Value 0x20000000" : "CmWrite Adapter 1 Dword 5 Value 0");
        Act("CmRead Router Dword 0 HecError Single");
        EXPECT_EQ(Crossings(PacketDirection::Upstream, "read response"), c.singleAnswered ? 1u : 0u);
        Act("CmRead Router Dword 0 HecError Multi");
        const unsigned answered = (c.singleAnswered ? 1u : 0u) + (c.multiAnswered ? 1u : 0u);
        EXPECT_EQ(Crossings(PacketDirection::Upstream, "read response"), answered) << "dropped";
        EXPECT_EQ(Crossings(PacketDirection::Downstream, "its header with a multi-bit HEC error"), 1u);
        EXPECT_EQ(Peek(kDevice1, 1, ADP_CS_6), c.count);
        m_Clock.advance(1ms);
        EXPECT_EQ(ErrHecAtTheHost() > 0, c.errHec);
        const ScriptVerdict verdict = Judge("TD.5.001.vse", {{"HEC_ERRORS_ENABLE_param", c.enabled ? "1" : "0"}});
        EXPECT_EQ(verdict.pass, c.fault == nullptr) << verdict.summary;
        Act("CmAcknowledge");
        m_Clock.advance(100ms);
        m_Fabric->catchUp();
        EXPECT_EQ(ErrHecAtTheHost(), 0u) << "acknowledged: no more resends";
    }
}

TEST_F(ExerciserRequests, ReservedHeaderBitsAreIgnoredUnlessTheFaultDropsThePacket)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.transport.reserved_bits_rejected"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        Make(fault);
        Act("CmEnumerate");
        Act("CmRead Router Dword 1 ReservedBits");
        Act("CmWrite Router Dword 4 Value 10 ReservedBits");
        EXPECT_EQ(Crossings(PacketDirection::Downstream, "reserved bits set in its header"), 2u);
        EXPECT_EQ(Crossings(PacketDirection::Upstream, "read response"), fault == nullptr ? 1u : 0u);
        const ScriptVerdict verdict = Judge("TD.5.101.vse", {});
        EXPECT_EQ(verdict.pass, fault == nullptr) << verdict.summary;
        EXPECT_EQ(verdict.failures, fault == nullptr ? 0u : 1u);
    }
}

// Credit grant records and credit sync packets with ECC errors down to the port: the scripts read
// the port's count (ADP_CS_8) from the exerciser's reads around them.
TEST_F(ExerciserRequests, EccErrorsDownTheLinkCountInThePortOfTheRouterBelow)
{
    const struct {
        const char* fault;
        std::uint32_t count;
    } cases[] = {
        {nullptr, 10},
        {"router.ecc.corrected_error_counted", 20},
        {"router.ecc.uncorrectable_not_counted", 0},
        {"router.ecc.uncorrectable_counted_twice", 20},
    };
    for (const auto& c : cases) {
        for (const auto& [action, script] : {std::pair{"CmGrantEccError", "TD.5.003_UFP.vse"}, std::pair{"CmSyncEccError", "TD.5.004_UFP.vse"}}) {
            SCOPED_TRACE(std::string(c.fault != nullptr ? c.fault : "conforming") + ", " + action);
            Make(c.fault);
            Act("CmEnumerate");
            Act("CmRead Adapter 1 Dword 8");
            Act(std::string(action) + " Single Count 10");
            Act("CmRead Adapter 1 Dword 8");
            Act(std::string(action) + " Multi Count 10");
            Act("CmRead Adapter 1 Dword 8");
            EXPECT_EQ(Peek(kDevice1, 1, ADP_CS_8), c.count);
            EXPECT_EQ(Crossings(PacketDirection::Downstream, "ECC-damaged records from the exerciser"), 2u);
            const ScriptVerdict verdict = Judge(script, {});
            EXPECT_EQ(verdict.pass, c.fault == nullptr) << verdict.summary;
            EXPECT_EQ(verdict.failures, c.fault == nullptr ? 0u : 1u);
        }
    }
}

// The scripts judge what a capture holds: each control packet's transport layer header (its HEC
// errors and reserved bits) and the damaged credit records' kind, count and errors. Without the
// records' texts the verdicts stay; changed records change them.
TEST_F(ExerciserRequests, TheScriptsJudgeTheRecordsNotTheirTexts)
{
    SendHecErrors();
    Act("CmRead Router Dword 1 ReservedBits");
    Act("CmRead Adapter 1 Dword 8");
    Act("CmGrantEccError Multi Count 10");
    Act("CmRead Adapter 1 Dword 8");
    const TraceContent trace = LinkTrace();
    TraceContent bare = trace;
    for (BenchEvent& event : bare.events)
        event.text.clear();
    TraceContent changed = bare;
    for (BenchEvent& event : changed.events) {
        SentHeader header = CapturedHeaderOf(event);
        if (header.hecError == false)
            header.hecError = true;
        header.reservedBits = false;
        if (event.type == LinkRecordType::Control)
            event.value = ControlRecordValue(static_cast<std::uint8_t>(event.value & 0xFF), header);
        if (std::optional<DamagedCreditRecords> damaged = DecodeDamagedCreditRecords(event)) {
            damaged->single = true;
            event.bytes = EncodeDamagedCreditRecords(*damaged);
        }
    }
    const ScriptVariables enabled{{"HEC_ERRORS_ENABLE_param", "1"}};
    for (const char* script : {"TD.5.001.vse", "TD.5.101.vse", "TD.5.003_UFP.vse"}) {
        SCOPED_TRACE(script);
        const ScriptVerdict verdict = JudgeTrace(script, trace, enabled);
        EXPECT_TRUE(verdict.pass) << verdict.summary;
        EXPECT_TRUE(JudgeTrace(script, bare, enabled).pass) << "the texts only explain";
        EXPECT_FALSE(JudgeTrace(script, changed, enabled).pass) << "the records decide";
    }
    EXPECT_EQ(JudgeTrace("TD.5.003_UFP.vse", changed, enabled).summary,
              "After 10 credit grant records with single-bit ECC errors the port's ECC error count went from 0 to "
              "10, not 0.");
}

// The ERR_HEC owed for the request with the multi-bit error is one that crossed after it, by the
// times the capture holds, whatever order the records were logged in.
TEST_F(ExerciserRequests, TheErrHecFollowsTheRequestInTimeNotInTheLog)
{
    SendHecErrors();
    const TraceContent trace = LinkTrace();
    const ScriptVariables enabled{{"HEC_ERRORS_ENABLE_param", "1"}};
    ASSERT_TRUE(JudgeTrace("TD.5.001.vse", trace, enabled).pass);
    const auto multi = std::find_if(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        return CapturedHeaderOf(event).hecError == false;
    });
    const auto errHec = std::find_if(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        return event.direction == PacketDirection::Upstream && event.text.find("ERR_HEC") != std::string::npos;
    });
    ASSERT_NE(multi, trace.events.end());
    ASSERT_NE(errHec, trace.events.end());
    TraceContent loggedFirst = trace;
    BenchEvent& early = loggedFirst.events[errHec - trace.events.begin()];
    early.when = multi->when + 1us;
    early.sequence = multi->sequence - 1;
    EXPECT_TRUE(JudgeTrace("TD.5.001.vse", loggedFirst, enabled).pass) << "logged before the request, it crossed after";
    TraceContent crossedFirst = trace;
    crossedFirst.events[errHec - trace.events.begin()].when = multi->when - 1ns;
    EXPECT_EQ(JudgeTrace("TD.5.001.vse", crossedFirst, enabled).summary,
              "No ERR_HEC notification followed the request with the multi-bit HEC error, HEC Error Enable set.");
}

TEST_F(ExerciserRequests, TheScriptsNeedTheRequestsTheyJudge)
{
    Make();
    Act("CmEnumerate");
    Act("CmRead Router Dword 0 HecError Single");
    EXPECT_FALSE(Judge("TD.5.001.vse", {{"HEC_ERRORS_ENABLE_param", "1"}}).pass) << "no multi-bit error";
    EXPECT_FALSE(Judge("TD.5.001.vse", {}).pass) << "no parameter";
    EXPECT_FALSE(Judge("TD.5.101.vse", {}).pass) << "no reserved bits";
    Act("CmGrantEccError Single Count 1");
    EXPECT_FALSE(Judge("TD.5.003_UFP.vse", {}).pass) << "no read of the count around the errors";
}

} // namespace exerciserrequesttest
