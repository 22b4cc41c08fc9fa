// Resets as the configuration layer sees them: a host router reset returns
// every host-interface register to reset and unenumerates the host router,
// whose lane adapters keep their Target Link Speed and Request RS-FEC bits;
// ports drive SBTX low through a Downstream Port Reset or a host router reset
// and high after, which TD.6.102.vse and TD.6.103.vse judge, and the router
// below drives it low on its upstream port for tDisconnectTx, which
// TD.4.007_P2_sbtx.vse and the disconnect tests' scripts judge;
// Configuration Ready follows Configuration Valid. Each fault beside the
// conforming bench.
//
//   [Host]
//     1 |
//   [Device 1]
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ControlClient.h"
#include "LinkBench.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/HostInterfaceRegisters.h"

namespace portresettest {

using namespace fabric;
using namespace regs;
using namespace hostif;
using namespace std::chrono_literals;

constexpr std::uint32_t kRsFec = PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3;

class PortResetSignals : public LinkBench
{
protected:
    void BuildOne(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        Build(builder, fault);
        m_From = m_Bench->events().mark();
    }
    HostInterface& Hi() { return m_Fabric->hostInterface(); }
    void HostRouterReset()
    {
        Hi().writeRegister(HOST_ROUTER_RESET, HOST_ROUTER_RESET_REQUEST);
        m_Clock.advance(kHostRouterResetTime);
        m_Fabric->catchUp();
    }
    // The SBTX levels the resets caused since the bench was built, as "adapter level"; with
    // `ufp`, those of the upstream ports that lost their link instead.
    std::vector<std::string> Sbtx(bool ufp = false) const
    {
        std::vector<std::string> levels;
        for (const BenchEvent& event : m_Bench->events().events(m_From))
            if (event.kind == BenchEventKind::Signal && event.text.ends_with(kUpstreamLinkLost) == ufp)
                levels.push_back(std::to_string(event.address) + (event.value ? " high" : " low"));
        return levels;
    }
    // What a unit in the link to Device 1 records since the mark.
    TraceContent Trace() const { return LinkTrace(kDevice1, m_From); }
    static ScriptVerdict JudgeTrace(const char* script, const TraceContent& trace, const ScriptVariables& variables)
    {
        return VerificationScripts({}).run(std::string("C:\\s\\") + script, trace, variables);
    }
    ScriptVerdict Judge(const char* script, const ScriptVariables& variables = {}) const
    {
        return JudgeTrace(script, Trace(), variables);
    }

    std::uint64_t m_From = 0;
};

TEST_F(PortResetSignals, AHostRouterResetReturnsEveryHostInterfaceRegisterToReset)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "wrong defaults" : "conforming");
        BuildOne(faulty ? "host_interface.router_reset.wrong_defaults" : nullptr);
        for (const std::uint32_t offset : {INTERRUPT_CONTROL, CL1_ENABLE, CL2_ENABLE})
            EXPECT_EQ(Hi().readRegister(offset), 0u) << "0 at reset";
        Hi().writeRegister(INTERRUPT_CONTROL, INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR);
        Hi().writeRegister(CL1_ENABLE, 1);
        Hi().writeRegister(CL2_ENABLE, 1);
        EXPECT_EQ(Hi().readRegister(INTERRUPT_CONTROL), INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR);
        HostRouterReset();
        EXPECT_EQ(Hi().readRegister(INTERRUPT_CONTROL), faulty ? INTERRUPT_CONTROL_DISABLE_ISR_AUTO_CLEAR : 0u);
        EXPECT_EQ(Hi().readRegister(CL1_ENABLE), 0u);
        EXPECT_EQ(Hi().readRegister(CL2_ENABLE), 0u);
        EXPECT_FALSE(m_Client->readDword(kHost, Space::Adapter, 1, 0).has_value())
            << "the host router is no longer enumerated";
    }
}

TEST_F(PortResetSignals, TheHostRoutersLanesKeepTheirLinkSettingsThroughAHostRouterReset)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "settings lost" : "conforming");
        BuildOne(faulty ? "host_interface.router_reset.link_settings_lost" : nullptr);
        const std::uint32_t speed = Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_TARGET_SPEED_MASK);
        const std::uint32_t rsFec = Peek(kHost, 1, kPortControlDword) & kRsFec;
        TargetSpeed(kHost, 1, 0x4);
        Write(kHost, 1, kPortControlDword, ~rsFec & kRsFec, kRsFec);
        HostRouterReset();
        EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_TARGET_SPEED_MASK), faulty ? speed : 0x4u);
        EXPECT_EQ(Peek(kHost, 1, kPortControlDword) & kRsFec, faulty ? rsFec : (~rsFec & kRsFec));
    }
}

TEST_F(PortResetSignals, PortsDriveSbtxLowThroughAResetAndHighAfterAsTheScriptsCheck)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "SBTX kept high" : "conforming");
        BuildOne(faulty ? "router.port_reset.sbtx_kept_high" : nullptr);
        ResetPort(kHost, 1);
        const std::vector<std::string> expected =
            faulty ? std::vector<std::string>{"1 high"} : std::vector<std::string>{"1 low", "1 high"};
        EXPECT_EQ(Sbtx(), expected);
        ScriptVerdict verdict = Judge("TD.6.102.vse");
        EXPECT_EQ(verdict.pass, !faulty) << verdict.summary;
        EXPECT_EQ(verdict.requirement, faulty ? "6_9_1" : "");

        m_From = m_Bench->events().mark();
        HostRouterReset();
        EXPECT_EQ(Sbtx().size(), faulty ? 1u : 2u) << "the host router's port on the link; the other has no line to drive";
        verdict = Judge("TD.6.103.vse");
        EXPECT_EQ(verdict.pass, !faulty) << verdict.summary;
        EXPECT_EQ(verdict.requirement, faulty ? "6_10_5" : "");
    }
}

// The tests hold a Downstream Port Reset for 10 ms, and the port holds SBTX low throughout, from the
// write that sets the bit, where its lanes leave CL0: one that drives it high again while the bit is
// still set, or low only after its link went down, fails the reset scripts, whatever order its levels
// keep and however long its low lasts.
TEST_F(PortResetSignals, SbtxStaysLowFromTheStartOfTheDownstreamPortResetThroughIt)
{
    const struct {
        const char* name;
        const char* fault;
        const char* resetLine; // TD.6.102.vse's; null: both scripts pass
        const char* disconnectLine; // TD.4.018.vse's
    } cases[] = {
        {"conforming", nullptr, nullptr, nullptr},
        {"SBTX high 1 ms into the reset", "router.port_reset.sbtx_released_early",
         "drove SBTX high again 1000 us into its Downstream Port Reset, which lasts 10000 us. ",
         "The downstream facing port under test drove SBTX high again 1000 us into the reset that disconnects it, "
         "which lasts 10000 us.\n"},
        {"SBTX low 5 ms into the reset", "router.port_reset.sbtx_low_late",
         "drove SBTX low only 5000 us into its Downstream Port Reset, whose start its lanes leaving CL0 show. ",
         "The downstream facing port under test drove SBTX low only 5000 us into the reset that disconnects it, whose "
         "start its lanes leaving CL0 show.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildOne(c.fault);
        ResetPort(kHost, 1);
        EXPECT_EQ(Sbtx(), (std::vector<std::string>{"1 low", "1 high"})) << "low first, high last either way";
        const ScriptVerdict reset = Judge("TD.6.102.vse");
        EXPECT_EQ(reset.pass, c.resetLine == nullptr) << reset.summary;
        EXPECT_EQ(reset.requirement, c.resetLine ? "6_9_1" : "");
        if (c.resetLine) {
            EXPECT_TRUE(reset.summary.ends_with(c.resetLine)) << reset.summary;
        }
        const ScriptVerdict disconnect = Judge("TD.4.018.vse");
        EXPECT_EQ(disconnect.pass, c.disconnectLine == nullptr) << disconnect.summary;
        if (c.disconnectLine) {
            EXPECT_EQ(disconnect.summary, c.disconnectLine);
        }
    }
    // Without the lanes' records the low is the only start a trace shows, and the late low's 10 ms pass.
    TraceContent lanesLeftOut = Trace();
    std::erase_if(lanesLeftOut.events, [](const BenchEvent& event) { return LaneRecordOf(event).has_value(); });
    EXPECT_TRUE(JudgeTrace("TD.6.102.vse", lanesLeftOut, {}).pass);
    EXPECT_TRUE(JudgeTrace("TD.4.018.vse", lanesLeftOut, {}).pass);
    // A reset held longer passes; one the trace shows shorter than 10 ms fails, from the levels alone.
    BuildOne();
    Write(kHost, 1, kPortControlDword, PORT_CS_19_DPR, PORT_CS_19_DPR);
    m_Clock.advance(12ms);
    Write(kHost, 1, kPortControlDword, 0, PORT_CS_19_DPR);
    EXPECT_TRUE(Judge("TD.6.102.vse").pass);
    EXPECT_TRUE(Judge("TD.4.018.vse").pass);
    BuildOne();
    Write(kHost, 1, kPortControlDword, PORT_CS_19_DPR, PORT_CS_19_DPR);
    m_Clock.advance(9ms);
    Write(kHost, 1, kPortControlDword, 0, PORT_CS_19_DPR);
    EXPECT_FALSE(Judge("TD.6.102.vse").pass);
    EXPECT_FALSE(Judge("TD.4.018.vse").pass);
}

// A host router reset puts the host router's ports in reset from the write that sets its bit, where
// their lanes leave CL0, to its end, where the link trains again: the port holds SBTX low all that
// time. One that drives it high while the host router is still in reset, or low only after its link
// went down, fails TD.6.103.vse, whatever order its levels keep.
TEST_F(PortResetSignals, SbtxStaysLowFromTheStartOfTheHostRouterResetToItsEnd)
{
    const struct {
        const char* name;
        const char* fault;
        const char* line; // null: the script passes
    } cases[] = {
        {"conforming", nullptr, nullptr},
        {"SBTX high halfway through the reset", "router.port_reset.hrr_sbtx_released_early",
         "drove SBTX high again 5000 us into its host router reset, which lasts 10000 us. "},
        {"SBTX low halfway through the reset", "router.port_reset.hrr_sbtx_low_late",
         "drove SBTX low only 5000 us into its host router reset, whose start its lanes leaving CL0 show. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildOne(c.fault);
        HostRouterReset();
        EXPECT_EQ(Sbtx(), (std::vector<std::string>{"1 low", "1 high"})) << "low first, high last either way";
        const ScriptVerdict verdict = Judge("TD.6.103.vse");
        EXPECT_EQ(verdict.pass, c.line == nullptr) << verdict.summary;
        EXPECT_EQ(verdict.requirement, c.line ? "6_10_5" : "");
        if (c.line) {
            EXPECT_TRUE(verdict.summary.ends_with(c.line)) << verdict.summary;
        }
    }
    // The reset's end is where the link trains again: without the lanes' records the levels' order alone
    // is judged, and the early high passes.
    BuildOne("router.port_reset.hrr_sbtx_released_early");
    HostRouterReset();
    TraceContent lanesLeftOut = Trace();
    std::erase_if(lanesLeftOut.events, [](const BenchEvent& event) { return LaneRecordOf(event).has_value(); });
    EXPECT_TRUE(JudgeTrace("TD.6.103.vse", lanesLeftOut, {}).pass);
    // The port drives SBTX high as it leaves the reset, and its training follows as its partner sees the
    // line high: a high a moment ahead of the training's first record is the reset's end, one further
    // ahead came while the host router was still in reset.
    BuildOne();
    HostRouterReset();
    const struct {
        Clock::duration ahead;
        bool pass;
    } aheadOfTraining[] = {{50us, true}, {100us, true}, {101us, false}, {1ms, false}};
    for (const auto& c : aheadOfTraining) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(c.ahead).count());
        TraceContent early = Trace();
        for (BenchEvent& event : early.events)
            if (event.kind == BenchEventKind::Signal && event.value == 1)
                event.when -= c.ahead;
        early.events = InTimeOrder(std::move(early.events));
        EXPECT_EQ(JudgeTrace("TD.6.103.vse", early, {}).pass, c.pass);
    }
    // The links go down at the reset's start, not once the host router has finished: one noticed while
    // the reset runs is already down, and trains when it is over.
    BuildOne();
    Hi().writeRegister(HOST_ROUTER_RESET, HOST_ROUTER_RESET_REQUEST);
    m_Clock.advance(kHostRouterResetTime / 2);
    m_Fabric->catchUp();
    EXPECT_NE(State(kHost, 1), AdapterState::CL0) << "in reset";
    m_Clock.advance(kHostRouterResetTime);
    m_Fabric->catchUp();
    EXPECT_TRUE(Judge("TD.6.103.vse").pass);
}

// A port that ignores Downstream Port Reset keeps its link and drives no SBTX level at all.
TEST_F(PortResetSignals, APortThatIgnoresTheResetDrivesNoLevel)
{
    BuildOne("router.port_reset.dpr_ignored");
    ResetPort(kHost, 1);
    EXPECT_TRUE(Sbtx().empty());
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "the link stays up";
    const ScriptVerdict verdict = Judge("TD.6.102.vse");
    EXPECT_FALSE(verdict.pass);
    EXPECT_EQ(verdict.summary, "The downstream facing port drove no SBTX level in the trace of the Downstream Port Reset. ");
    EXPECT_EQ(verdict.requirement, "6_9_1");
}

// The scripts judge the levels by the end that drives them, as a capture shows them: without the
// records' texts (which name the cause) the verdicts stay; the levels from the other end, or one level
// fewer, change them.
TEST_F(PortResetSignals, TheScriptsJudgeTheEndThatDrivesSbtxNotTheTextsCause)
{
    BuildOne();
    ResetPort(kHost, 1);
    const TraceContent trace = Trace();
    TraceContent bare = trace;
    for (BenchEvent& event : bare.events)
        event.text.clear();
    TraceContent otherEnd = trace;
    for (BenchEvent& event : otherEnd.events)
        if (event.kind == BenchEventKind::Signal)
            event.direction = event.direction == PacketDirection::Downstream ? PacketDirection::Upstream
                                                                             : PacketDirection::Downstream;
    const ScriptVariables ufpUnderTest{{"testDirParam", "3"}};
    for (const char* script : {"TD.6.102.vse", "TD.6.103.vse", "TD.4.007_P2_sbtx.vse"}) {
        SCOPED_TRACE(script);
        const ScriptVerdict verdict = JudgeTrace(script, trace, ufpUnderTest);
        EXPECT_TRUE(verdict.pass) << verdict.summary;
        EXPECT_EQ(JudgeTrace(script, bare, ufpUnderTest).pass, verdict.pass) << "the texts only explain";
    }
    // The port below held its line low for tDisconnectTx; from the downstream facing port that is a
    // reset whose SBTX never came back within it, and the upstream facing port drove no reset.
    EXPECT_FALSE(JudgeTrace("TD.4.007_P2_sbtx.vse", otherEnd, ufpUnderTest).pass);
    // Without the downstream facing port's high after the reset, its SBTX stayed low.
    TraceContent stuckLow = trace;
    for (auto it = stuckLow.events.rbegin(); it != stuckLow.events.rend(); ++it)
        if (it->kind == BenchEventKind::Signal && it->direction == PacketDirection::Downstream && it->value == 1) {
            stuckLow.events.erase(std::next(it).base());
            break;
        }
    for (const char* script : {"TD.6.102.vse", "TD.6.103.vse"}) {
        const ScriptVerdict verdict = JudgeTrace(script, stuckLow, {});
        EXPECT_FALSE(verdict.pass) << script;
        EXPECT_EQ(verdict.requirement, std::string(script) == "TD.6.102.vse" ? "6_9_2" : "6_10_5");
    }
}

// The router below a link that goes down drives SBTX low on its upstream port for tDisconnectTx,
// as TD 4.007's second part script checks; a pulled cable leaves it no line to drive.
TEST_F(PortResetSignals, AnUpstreamPortDrivesSbtxLowForTDisconnectTxWhenItsLinkGoesDown)
{
    const ScriptVariables ufpUnderTest{{"testDirParam", "3"}};
    const struct {
        const char* name;
        const char* fault;
        bool laneDisable; // else a Downstream Port Reset
        std::vector<std::string> levels;
        bool pass;
        std::string summary;
        Clock::duration low = model::kDisconnectTx;
    } cases[] = {
        {"lane 0 disabled", nullptr, true, {"1 low", "1 high"}, true,
         "The port under test drove SBTX low for tDisconnectTx when its link went down.\n"},
        {"Downstream Port Reset", nullptr, false, {"1 low", "1 high"}, true,
         "The port under test drove SBTX low for tDisconnectTx when its link went down.\n"},
        {"kept high", "router.disconnect.ufp_sbtx_kept_high", true, {"1 high"}, false,
         "Device 0 0 0 0 0 0 1 adapter 1 kept SBTX high when its link partner disabled its lanes.\n"},
        {"low too short", "router.disconnect.ufp_sbtx_short", true, {"1 low", "1 high"}, false,
         "Device 0 0 0 0 0 0 1 adapter 1 drove SBTX low for less than tDisconnectTx.\n", model::kDisconnectTx / 2},
        {"low late", "router.disconnect.ufp_sbtx_low_late", true, {"1 low", "1 high"}, false,
         "Device 0 0 0 0 0 0 1 adapter 1 drove SBTX low only 2000 us after its link went down.\n",
         model::kDisconnectTx + 2ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildOne(c.fault);
        const Clock::time_point down = Clock::now();
        if (c.laneDisable)
            Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        else
            ResetPort(kHost, 1);
        EXPECT_EQ(Sbtx(true), c.levels);
        for (const BenchEvent& event : m_Bench->events().events(m_From)) {
            if (event.kind == BenchEventKind::Signal && event.text.ends_with(kUpstreamLinkLost) && event.value == 1) {
                EXPECT_EQ(event.when, down + c.low);
            }
        }
        const ScriptVerdict verdict = Judge("TD.4.007_P2_sbtx.vse", ufpUnderTest);
        EXPECT_EQ(verdict.pass, c.pass);
        EXPECT_EQ(verdict.summary, c.summary);
    }
    BuildOne();
    m_Fabric->unplug(kDevice1);
    EXPECT_TRUE(Sbtx(true).empty()) << "an unplugged router drives nothing";
    EXPECT_EQ(Judge("TD.4.007_P2_sbtx.vse", ufpUnderTest).summary,
              "The port under test drove no SBTX level in the trace: its link never went down.\n");
    EXPECT_FALSE(Judge("TD.4.007_P2_sbtx.vse", {{"testDirParam", "2"}}).pass);
}

// The disconnect tests' scripts: the downstream facing port under test drives SBTX low in the reset that
// disconnects its link (TD.4.018.vse), and the upstream facing port under test drives it low for
// tDisconnectTx each time its link is disconnected (TD.4.017.vse), by a Downstream Port Reset or by its
// partner disabling its lanes. Each finding beside the fault that reaches it.
TEST_F(PortResetSignals, TheDisconnectTestsScriptsFailEachFindingOnItsFault)
{
    const struct {
        const char* name;
        const char* fault;
        bool laneDisable; // else a Downstream Port Reset
        const char* script;
        const char* line; // null: the script passes
    } cases[] = {
        {"reset, DFP", nullptr, false, "TD.4.018.vse", nullptr},
        {"reset, UFP", nullptr, false, "TD.4.017.vse", nullptr},
        {"lanes disabled, UFP", nullptr, true, "TD.4.017.vse", nullptr},
        {"DFP kept high", "router.port_reset.sbtx_kept_high", false, "TD.4.018.vse",
         "The downstream facing port under test never drove SBTX low: its reset disconnected nothing on the link.\n"},
        {"no disconnect, DFP", "router.port_reset.no_disconnect", false, "TD.4.018.vse",
         "The downstream facing port under test never drove SBTX low: its reset disconnected nothing on the link.\n"},
        {"no disconnect, UFP", "router.port_reset.no_disconnect", false, "TD.4.017.vse",
         "The link of the port under test was not disconnected during the recording.\n"},
        {"UFP kept high", "router.disconnect.ufp_sbtx_kept_high", false, "TD.4.017.vse",
         "The port under test kept SBTX high when its link was disconnected (its link partner drove SBTX low).\n"},
        {"UFP kept high, lanes disabled", "router.disconnect.ufp_sbtx_kept_high", true, "TD.4.017.vse",
         "The port under test kept SBTX high when its link was disconnected (its lanes left CL0).\n"},
        {"UFP low too short", "router.disconnect.ufp_sbtx_short", true, "TD.4.017.vse",
         "The port under test drove SBTX low for less than tDisconnectTx when its link was disconnected.\n"},
        {"UFP low late, lanes disabled", "router.disconnect.ufp_sbtx_low_late", true, "TD.4.017.vse",
         "The port under test drove SBTX low only 2000 us after its link was disconnected (its lanes left CL0).\n"},
        {"UFP low late, reset", "router.disconnect.ufp_sbtx_low_late", false, "TD.4.017.vse",
         "The port under test drove SBTX low only 2000 us after its link was disconnected (its link partner drove "
         "SBTX low).\n"},
        // The partner's late low finds the port's line low already, for the disconnect its lanes leaving CL0 began.
        {"partner's SBTX low late, UFP", "router.port_reset.sbtx_low_late", false, "TD.4.017.vse", nullptr},
        {"SBTX low late, DFP", "router.port_reset.sbtx_low_late", false, "TD.4.018.vse",
         "The downstream facing port under test drove SBTX low only 5000 us into the reset that disconnects it, whose "
         "start its lanes leaving CL0 show.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildOne(c.fault);
        if (c.laneDisable)
            Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        else
            ResetPort(kHost, 1);
        m_Clock.advance(model::kDisconnectTx);
        m_Fabric->catchUp();
        const ScriptVerdict verdict = Judge(c.script);
        EXPECT_EQ(verdict.pass, c.line == nullptr) << verdict.summary;
        if (c.line) {
            EXPECT_EQ(verdict.summary, c.line);
        }
    }
}

// A link whose lanes leave CL0 and train again at once (its lanes unbonded) is no disconnect,
// whichever phase the upstream facing port starts that training from: its partner's lane 0 starts
// from phase 1 at once. The disconnect that follows is answered on time.
TEST_F(PortResetSignals, ALinkThatTrainsAgainAtOnceIsNoDisconnectWherePhase1IsLeftOut)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane_init.phase1_skipped"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        BuildOne(fault);
        Bond();
        Settle();
        Write(kHost, 1, kLaneControlDword, 0, LANE_ADP_CS_1_LB);
        Settle();
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        m_Clock.advance(model::kDisconnectTx);
        m_Fabric->catchUp();
        const ScriptVerdict verdict = Judge("TD.4.017.vse");
        EXPECT_TRUE(verdict.pass) << verdict.summary;
    }
}

// What the two scripts judge is on the wire: the texts and the lane records' causes (the bench's own)
// change nothing; the levels and lane records changed change the verdicts.
TEST_F(PortResetSignals, TheDisconnectTestsScriptsJudgeTheWireNotTheCause)
{
    BuildOne();
    ResetPort(kHost, 1);
    m_Clock.advance(model::kDisconnectTx);
    m_Fabric->catchUp();
    const TraceContent trace = Trace();
    TraceContent bare = trace;
    for (BenchEvent& event : bare.events) {
        event.text.clear();
        if (std::optional<LaneRecord> record = LaneRecordOf(event); record && record->kind == LaneRecord::Kind::LeftCl0) {
            record->cause = LaneExitCause::Cable;
            event.bytes = record->bytes();
        }
    }
    for (const char* script : {"TD.4.017.vse", "TD.4.018.vse"}) {
        SCOPED_TRACE(script);
        EXPECT_TRUE(JudgeTrace(script, trace, {}).pass);
        EXPECT_TRUE(JudgeTrace(script, bare, {}).pass) << "the texts and causes only explain";
    }
    const auto without = [&](auto drop) {
        TraceContent changed = trace;
        std::erase_if(changed.events, drop);
        return changed;
    };
    const auto sbtx = [](PacketDirection end, std::uint64_t level) {
        return [=](const BenchEvent& event) {
            return event.kind == BenchEventKind::Signal && event.direction == end && event.value == level;
        };
    };
    EXPECT_FALSE(JudgeTrace("TD.4.018.vse", without(sbtx(PacketDirection::Downstream, 0)), {}).pass);
    EXPECT_EQ(JudgeTrace("TD.4.017.vse", without(sbtx(PacketDirection::Upstream, 0)), {}).summary,
              "The port under test kept SBTX high when its link was disconnected (its link partner drove SBTX low).\n");
    // Without the partner's low the lanes leaving CL0 still show the disconnect; without both, nothing does.
    const TraceContent lanesOnly = without(sbtx(PacketDirection::Downstream, 0));
    EXPECT_TRUE(JudgeTrace("TD.4.017.vse", lanesOnly, {}).pass);
    TraceContent nothing = lanesOnly;
    std::erase_if(nothing.events, [](const BenchEvent& event) {
        return event.kind == BenchEventKind::Signal || LaneRecordOf(event).has_value();
    });
    EXPECT_EQ(JudgeTrace("TD.4.017.vse", nothing, {}).summary,
              "The link of the port under test was not disconnected during the recording.\n");
    TraceContent early = trace;
    for (BenchEvent& event : early.events)
        if (sbtx(PacketDirection::Upstream, 1)(event))
            event.when -= model::kDisconnectTx / 2;
    EXPECT_FALSE(JudgeTrace("TD.4.017.vse", early, {}).pass) << "a high within tDisconnectTx of the low";
}

TEST_F(PortResetSignals, ConfigurationReadyFollowsConfigurationValidUnlessTheFaultHoldsItBack)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "never set" : "conforming");
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        Build(builder, faulty ? "router.configuration_ready.never_set" : nullptr);
        ASSERT_TRUE(m_Client->writeDword(kDevice1, Space::Router, 0, ROUTER_CS_5, ROUTER_CS_5_CV));
        m_Clock.advance(1s);
        const bool ready = (m_Fabric->peek(kDevice1, Space::Router, 0, ROUTER_CS_6).value_or(0) & ROUTER_CS_6_CR) != 0;
        EXPECT_EQ(ready, !faulty);
        bool rop = false;
        for (const Answer& answer : m_Client->take())
            rop = rop || (answer.is(EventCode::ROP_CMPLT) && answer.notification.eventInfo == 2);
        EXPECT_EQ(rop, !faulty) << "version 2 routers tell it with ROP_CMPLT (info 2)";
    }
}

} // namespace portresettest
