// Lane Disable on a downstream port's lane adapters: Plugged reads 0 while a
// lane adapter is disabled (the upstream port's while its lane is not up),
// lane 1 alone sends its unplug and plug events,
// and the port's link fields come back at their defaults after lane 0's
// disable; each fault beside the conforming bench.
#include <string>
#include <string_view>

#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

class LaneDisable : public LinkBench
{
protected:
    void Disable(std::uint8_t adapter, bool disable)
    {
        Write(kHost, adapter, kLaneControlDword, disable ? LANE_ADP_CS_1_LD : 0, LANE_ADP_CS_1_LD);
        m_Clock.advance(model::kLinkTrainingTime);
    }
    bool Plugged(std::uint8_t adapter) { return (Peek(kHost, adapter, ADP_CS_4) & ADP_CS_4_PLUGGED) != 0; }
    // The hot plug events of an adapter that arrived, acknowledged; a resend
    // of the same event counts once.
    std::vector<bool> EventsOf(std::uint8_t adapter)
    {
        std::vector<bool> unplugs;
        for (const Answer& event : Take(Answer::Kind::HotPlugEvent))
            if (event.hotPlugAdapter == adapter && (unplugs.empty() || unplugs.back() != event.unplug)) {
                unplugs.push_back(event.unplug);
                m_Client->acknowledgeHotPlug(kHost, adapter, event.unplug);
            }
        return unplugs;
    }
};

struct LaneCase {
    const char* fault;
    bool pluggedWhileDisabled;
    std::vector<bool> onDisable; // lane 1's events: true an unplug
    std::vector<bool> onEnable;
};

//   [Host]
//     1 |  Gen 3, two lanes; the host's lane 1 (adapter 2) disabled, then enabled
//   [Device 1]
TEST_F(LaneDisable, Lane1AloneReportsPluggedAndItsEventsAsTheFaultsLeaveThem)
{
    const LaneCase cases[] = {
        {nullptr, false, {true}, {false}},
        {"router.lane.plugged_when_disabled", true, {true}, {false}},
        {"router.lane.lane1_no_unplug_event", false, {}, {false}},
        {"router.lane.lane1_no_plug_event", false, {true}, {}},
    };
    for (const LaneCase& row : cases) {
        SCOPED_TRACE(row.fault ? row.fault : "conforming");
        Build(BenchBuilder().host().device(0, 1), row.fault);
        m_Client->take();
        ASSERT_TRUE(Plugged(2));
        Disable(2, true);
        EXPECT_EQ(Plugged(2), row.pluggedWhileDisabled);
        EXPECT_TRUE(Plugged(1)) << "lane 0 stays up";
        EXPECT_EQ(State(kHost, 2), AdapterState::Disabled);
        EXPECT_EQ(EventsOf(2), row.onDisable);
        Disable(2, false);
        EXPECT_EQ(EventsOf(2), row.onEnable);
        EXPECT_TRUE(Plugged(2)) << "the bit follows the lane whatever the events";
        EXPECT_EQ(State(kHost, 2), AdapterState::CL0);
    }
}

//   [Host]
//     1 |  lane 0 (adapter 1) disabled: the link goes down; then enabled
//   [Device 1]
TEST_F(LaneDisable, Lane0DisabledReadsUnpluggedAndReloadsTheLinkFieldsUnlessTheyAreKept)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.disconnect.dfp_fields_kept",
                              "router.lane.plugged_when_disabled"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(BenchBuilder().host().device(0, 1), fault);
        const std::uint32_t credits = Peek(kHost, 1, ADP_CS_5) & ADP_CS_5_LINK_CREDITS_MASK;
        for (const std::uint8_t lane : {1, 2}) {
            Write(kHost, lane, ADP_CS_5, fields::Make(ADP_CS_5_LINK_CREDITS_MASK, 2), ADP_CS_5_LINK_CREDITS_MASK);
            Write(kHost, lane, model::kAdapterTmuCapability + TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI, TMU_ADP_CS_3_IDTI);
        }
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        const std::string_view on = fault ? fault : "";
        EXPECT_EQ(Plugged(1), on == "router.lane.plugged_when_disabled")
            << "at once, before any event";
        m_Clock.advance(1ms);
        Disable(1, false);
        const bool kept = on == "router.disconnect.dfp_fields_kept";
        for (const std::uint8_t lane : {1, 2}) {
            EXPECT_EQ(Peek(kHost, lane, ADP_CS_5) & ADP_CS_5_LINK_CREDITS_MASK,
                      kept ? fields::Make(ADP_CS_5_LINK_CREDITS_MASK, 2) : credits);
            EXPECT_EQ((Peek(kHost, lane, model::kAdapterTmuCapability + TMU_ADP_CS_3) & TMU_ADP_CS_3_IDTI) != 0, kept);
        }
    }
}

//   [Host]
//     1 |  lane 0 (adapter 1) disabled: the link goes down; then enabled
//   [Device 1]  its upstream lane adapters, which send no hot plug events
TEST_F(LaneDisable, AnUpstreamLaneAdapterIsPluggedWhileItsLaneIsUp)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.plugged_not_set"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(BenchBuilder().host().device(0, 1), fault);
        const auto plugged = [this](std::uint8_t lane) {
            return (Peek(kDevice1, lane, ADP_CS_4) & ADP_CS_4_PLUGGED) != 0;
        };
        EXPECT_EQ(plugged(1), fault == nullptr);
        EXPECT_EQ(plugged(2), fault == nullptr) << "lane 1 is up on its own";
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        EXPECT_FALSE(plugged(1)) << "the link went down";
        Write(kHost, 1, kLaneControlDword, 0, LANE_ADP_CS_1_LD);
        EXPECT_FALSE(plugged(1)) << "training";
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ(plugged(1), fault == nullptr) << "in CL0 again";
    }
}

//   [Host]
//     1 |  both ends able to enter CL0s, CL1 and CL2
//   [Device 1]
TEST_F(LaneDisable, TheClxSupportBitsShowWhatThePortCanUnlessTheFaultHidesThem)
{
    const std::uint32_t support = LANE_ADP_CS_0_CL0S_SUPPORT | LANE_ADP_CS_0_CL1_SUPPORT | LANE_ADP_CS_0_CL2_SUPPORT;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.clx_not_advertised"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Build(BenchBuilder().host().device(0, 1), fault);
        EXPECT_EQ(Peek(kHost, 1, kLaneSupportDword) & support, fault ? 0u : support);
        EXPECT_EQ(Peek(kDevice1, 2, kLaneSupportDword) & support, fault ? 0u : support);
    }
}

struct DisconnectCase {
    const char* fault;
    bool unplugEvent;      // the host's lane 0 sends its unplug
    bool devicePoweredOn;  // the device lost its topology ID
    bool upstreamFieldsKept;
};

//   [Host]
//     1 |  a Downstream Port Reset on the host's adapter 1
//   [Device 1]  its upstream adapter 1 given credits and CL1 Enable before
TEST_F(LaneDisable, ADownstreamPortResetDisconnectsTheRouterBelowAsTheFaultsLeaveIt)
{
    const DisconnectCase cases[] = {
        {nullptr, true, true, false},
        {"router.disconnect.no_unplug_event", false, true, false},
        {"router.disconnect.ufp_fields_kept", true, true, true},
        {"router.port_reset.no_disconnect", false, false, true},
    };
    for (const DisconnectCase& row : cases) {
        SCOPED_TRACE(row.fault ? row.fault : "conforming");
        Build(BenchBuilder().host().device(0, 1), row.fault);
        m_Client->take();
        const std::uint32_t credits = fields::Make(ADP_CS_5_LINK_CREDITS_MASK, 2);
        Write(kDevice1, 1, ADP_CS_5, credits, ADP_CS_5_LINK_CREDITS_MASK);
        Write(kDevice1, 1, kLaneControlDword, LANE_ADP_CS_1_CL1_ENABLE, LANE_ADP_CS_1_CL1_ENABLE);
        Write(kHost, 1, kPortControlDword, PORT_CS_19_DPR, PORT_CS_19_DPR);
        m_Clock.advance(10ms);
        EXPECT_EQ(EventsOf(1), row.unplugEvent ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(Plugged(1), !row.devicePoweredOn) << "the bit follows the link";
        Write(kHost, 1, kPortControlDword, 0, PORT_CS_19_DPR);
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ(m_Fabric->peek(kDevice1, Space::Router, 0, ROUTER_CS_3).value_or(0) == 0, row.devicePoweredOn);
        EXPECT_EQ(Peek(kDevice1, 1, ADP_CS_5) & ADP_CS_5_LINK_CREDITS_MASK, row.upstreamFieldsKept ? credits : 0u);
        EXPECT_EQ((Peek(kDevice1, 1, kLaneControlDword) & LANE_ADP_CS_1_CL1_ENABLE) != 0, row.upstreamFieldsKept);
    }
}

} // namespace

namespace {

struct PartnerLane1Case {
    const char* fault;
    const char* script;
    bool pass;
};

// The UFP lane disable scripts on the device's end (testDirParam 3): the
// host, its partner, disables lane 1 and resets the port; then enables it
// again and resets the port once more. The device is the router under test,
// whose upstream port the lane faults act on.
//
//   [Host]  lane 1 (adapter 2) disabled, then enabled; Downstream Port Resets
//     1 |  Gen 3, two lanes
//   [Device 1]  the port under test
TEST_F(LaneDisable, ThePortUnderTestStartsNoLane1InitialisationItsPartnerDisabledUnlessTheFaultTrainsIt)
{
    const PartnerLane1Case cases[] = {
        {nullptr, "TD.4.007_P1_noinit.vse", true},
        {"router.lane.trains_disabled_partner_lane", "TD.4.007_P1_noinit.vse", false},
        {nullptr, "TD.4.007_P1_init.vse", true},
        {"router.lane.lane1_never_initialised", "TD.4.007_P1_init.vse", false},
        {nullptr, "TD.4.007_P2_init.vse", true},
        {"router.lane_init.phase1_skipped", "TD.4.007_P2_init.vse", false},
    };
    for (const PartnerLane1Case& row : cases) {
        SCOPED_TRACE(std::string(row.script) + (row.fault ? " with the fault" : ""));
        Build(BenchBuilder().host().device(0, 1), row.fault);
        const bool disabledPart = std::string_view(row.script) == "TD.4.007_P1_noinit.vse";
        if (disabledPart)
            Disable(2, true);
        const std::uint64_t from = m_Bench->events().mark();
        ResetPort(kHost, 1);
        const ModelledScript* script = ModelledScript::Find(row.script);
        ASSERT_NE(script, nullptr);
        const TraceContent trace{m_Bench->events().events(from)};
        const std::optional<ScriptVerdict> verdict = script->judge(trace, {{"testDirParam", "3"}});
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, row.pass) << verdict->summary;
    }
}

} // namespace
