// The two ends of a link behave as one: the speed both train to, the widths
// and states of their lanes, Bonding Enabled, RS-FEC, the cable, Downstream
// Port Reset with its hot plug events, and the analyzer's unplug-plug; each
// fault beside a conforming link.
#include <rapidjson/document.h>

#include <filesystem>

#include "LinkBench.h"
#include "WorkingDirectory.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Make;


class CoupledLink : public LinkBench
{
protected:
    std::uint32_t Speed(const Route& route)
    {
        return Field(route, 1, kLaneControlDword, LANE_ADP_CS_1_CURRENT_SPEED_MASK);
    }
};

struct SpeedCase {
    const char* name;
    LinkSpec link;
    std::uint32_t hostTarget; // Target Link Speed written on the host's lane 0; 0: none
    bool disableLane1;        // the host's lane 1 disabled before the reset
    const char* fault;
    std::uint32_t speed; // Current Link Speed at both ends
};

//   [Host]
//     1 |  the link in the table
//   [Device 1]
TEST_F(CoupledLink, BothEndsTrainToTheFastestSpeedTargetsPortsAndCableAllow)
{
    LinkSpec deviceGen3 = Gen4();
    deviceGen3.deviceGeneration = 3;
    LinkSpec gen3Cable = Gen4();
    gen3Cable.cable.generation = 3;
    LinkSpec oneLane = Gen4();
    oneLane.width = 1;
    const SpeedCase cases[] = {
        {"Gen 3 ports", {}, 0, false, nullptr, 0x4},
        {"target Gen 2", {}, 0x8, false, nullptr, 0x8},
        {"Gen 4 ports", Gen4(), 0, false, nullptr, 0x2},
        {"target Gen 3 on Gen 4 ports", Gen4(), 0xC, false, nullptr, 0x4},
        {"a Gen 3 device port", deviceGen3, 0, false, nullptr, 0x4},
        {"a Gen 3 cable", gen3Cable, 0, false, nullptr, 0x4},
        {"Gen 4 with lane 1 disabled", Gen4(), 0, true, nullptr, 0x4},
        {"Gen 4 over one lane", oneLane, 0, false, nullptr, 0x4},
        {"no speed in common: Gen 2", {}, 0x2, false, nullptr, 0x8},
        {"wrong speed", {}, 0, false, "router.link.wrong_speed", 0x8},
        {"wrong speed on Gen 4 ports", Gen4(), 0, false, "router.link.wrong_speed", 0x4},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(BenchBuilder().host().device(0, 1).link(c.link), c.fault);
        if (c.hostTarget)
            TargetSpeed(kHost, 1, c.hostTarget);
        if (c.disableLane1)
            Write(kHost, 2, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        ResetPort(kHost, 1);
        m_Clock.advance(model::kLinkTrainingTime);
        for (const Route& end : {kHost, kDevice1}) {
            EXPECT_EQ(State(end, 1), AdapterState::CL0);
            EXPECT_EQ(Speed(end), c.speed) << end.text();
        }
    }
}

//   [Host]
//     1 |
//   [Device 1]
TEST_F(CoupledLink, TargetsWaitForTheDownstreamPortResetThatRetrainsBothEnds)
{
    Build(BenchBuilder().host().device(0, 1));
    TargetSpeed(kHost, 1, 0x8);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "writing a target does not take the link down";
    EXPECT_EQ(Speed(kDevice1), 0x4u);

    Write(kHost, 1, kPortControlDword, PORT_CS_19_DPR, PORT_CS_19_DPR);
    std::vector<Answer> events = Take(Answer::Kind::HotPlugEvent);
    ASSERT_EQ(events.size(), 1u) << "lane 1's unplug waits behind lane 0's";
    EXPECT_TRUE(events[0].unplug);
    EXPECT_EQ(events[0].hotPlugAdapter, 1);
    m_Clock.advance(1s);
    EXPECT_EQ(Take(Answer::Kind::HotPlugEvent).size(), 1u) << "resent until acknowledged";
    EXPECT_EQ(State(kHost, 1), AdapterState::CLd) << "held down while the reset bit is set";
    EXPECT_FALSE(m_Client->readDword(kDevice1, Space::Router, 0, ROUTER_CS_0));
    m_Client->acknowledgeHotPlug(kHost, 1, true);
    events = Take(Answer::Kind::HotPlugEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].unplug);
    EXPECT_EQ(events[0].hotPlugAdapter, 2);
    m_Client->acknowledgeHotPlug(kHost, 2, true);

    Write(kHost, 1, kPortControlDword, 0, PORT_CS_19_DPR);
    m_Clock.advance(model::kLinkTrainingTime - 1us);
    EXPECT_EQ(State(kHost, 1), AdapterState::Training);
    EXPECT_EQ(State(kDevice1, 1), AdapterState::Training);
    m_Client->take();
    m_Clock.advance(1us);
    events = Take(Answer::Kind::HotPlugEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].unplug);
    EXPECT_EQ(Speed(kHost), 0x8u);
    EXPECT_EQ(Speed(kDevice1), 0x8u);
    m_Client->unlock(kHost, 1);
    EXPECT_EQ(m_Client->readDword(kDevice1, Space::Router, 0, ROUTER_CS_3), 0u) << "the device powered on afresh";

    m_Client->acknowledgeHotPlug(kHost, 1, false);
    events = Take(Answer::Kind::HotPlugEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].hotPlugAdapter, 2);
    m_Client->acknowledgeHotPlug(kHost, 2, false);
    m_Clock.advance(1s);
    EXPECT_TRUE(Take(Answer::Kind::HotPlugEvent).empty()) << "acknowledged events end";
}

// What each lane of the link reports: host lanes 1 and 2, device lanes 1 and 2.
struct LaneReport {
    AdapterState state;
    std::uint32_t width;
};

struct LanesCase {
    const char* name;
    LinkSpec link;
    bool disableLane1; // the host's lane 1
    bool bond;
    const char* fault;
    LaneReport lanes[4];
    bool hostBondingEnabled;
    bool deviceBondingEnabled;
};

//   [Host]
//     1 |  the link in the table
//   [Device 1]
TEST_F(CoupledLink, LaneWidthsAndBondingEnabledFollowTheLanesAndTheirBonding)
{
    LinkSpec noBonding;
    noBonding.bonding = false;
    LinkSpec oneLane;
    oneLane.width = 1;
    constexpr LaneReport kX1{AdapterState::CL0, NEGOTIATED_WIDTH_X1};
    constexpr LaneReport kX2{AdapterState::CL0, NEGOTIATED_WIDTH_X2};
    constexpr LaneReport kDisabled{AdapterState::Disabled, 0};
    constexpr LaneReport kNothing{AdapterState::CLd, 0};
    const LanesCase cases[] = {
        {"two single lanes", {}, false, false, nullptr, {kX1, kX1, kX1, kX1}, true, true},
        {"lane 1 disabled", {}, true, false, nullptr, {kX1, kDisabled, kX1, kNothing}, false, false},
        {"bonded", {}, false, true, nullptr, {kX2, kX2, kX2, kX2}, true, true},
        {"Gen 4 is x2 without bonding", Gen4(), false, false, nullptr, {kX2, kX2, kX2, kX2}, true, true},
        {"the device cannot bond", noBonding, false, true, nullptr, {kX1, kX1, kX1, kX1}, false, false},
        {"one lane in the cable", oneLane, false, true, nullptr, {kX1, kNothing, kX1, kNothing}, false, false},
        {"bonded, wrong width", {}, false, true, "router.link.wrong_width", {kX1, kX1, kX1, kX1}, true, true},
        {"bonded, UFP bit not set", {}, false, true, "router.bonding.bit_not_set", {kX2, kX2, kX2, kX2}, true,
         false},
        {"Bonding Enabled never set", {}, false, false, "router.bonding.never_enabled", {kX1, kX1, kX1, kX1}, false,
         false},
    };
    for (const LanesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(BenchBuilder().host().device(0, 1).link(c.link), c.fault);
        if (c.disableLane1)
            Write(kHost, 2, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        if (c.bond)
            Bond();
        const std::pair<Route, std::uint8_t> lanes[] = {{kHost, 1}, {kHost, 2}, {kDevice1, 1}, {kDevice1, 2}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [route, adapter] = lanes[i];
            EXPECT_EQ(State(route, adapter), c.lanes[i].state) << route.text() << " adapter " << int(adapter);
            EXPECT_EQ(Field(route, adapter, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), c.lanes[i].width)
                << route.text() << " adapter " << int(adapter);
        }
        EXPECT_EQ((Peek(kHost, 1, kPortStatusDword) & PORT_CS_18_BE) != 0, c.hostBondingEnabled);
        EXPECT_EQ((Peek(kDevice1, 1, kPortStatusDword) & PORT_CS_18_BE) != 0, c.deviceBondingEnabled);
    }
}

//   [Host]
//     1 |  Gen 3, bonded
//   [Device 1]
TEST_F(CoupledLink, BondedLanesPartWhenBondingIsNoLongerAskedFor)
{
    Build(BenchBuilder().host().device(0, 1));
    Bond();
    Write(kHost, 1, kLaneControlDword, 0, LANE_ADP_CS_1_LB);
    EXPECT_EQ(State(kHost, 1), AdapterState::Training);
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(Field(kDevice1, 1, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), NEGOTIATED_WIDTH_X1);

    Bond();
    ResetPort(kHost, 1);
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), NEGOTIATED_WIDTH_X1)
        << "a reset device router targets x1 again";

    // The reset took Lane Bonding and the x2 targets off the host's lanes too:
    // the next bonding asks again.
    Bond();
    EXPECT_EQ(Field(kDevice1, 2, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), NEGOTIATED_WIDTH_X2);
}

enum class LinkDown { PortReset, Lane0Disabled, CableOut };

//   [Host]
//     1 |  bonded, its lanes' link fields set, then taken down as the table says
//   [Device 1]
TEST_F(CoupledLink, ALinkGoingDownReloadsTheDownstreamPortsLinkFieldsOnBothLanes)
{
    struct LinkField {
        std::uint16_t dword;
        std::uint32_t mask;
    };
    const LinkField linkFields[] = {
        {ADP_CS_5, ADP_CS_5_LINK_CREDITS_MASK},
        {model::kAdapterTmuCapability + TMU_ADP_CS_3, TMU_ADP_CS_3_IDTI | TMU_ADP_CS_3_UDM},
        {kLaneControlDword, LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE |
                                LANE_ADP_CS_1_LB | LANE_ADP_CS_1_TARGET_WIDTH_MASK},
    };
    const std::pair<const char*, LinkDown> cases[] = {
        {"Downstream Port Reset", LinkDown::PortReset},
        {"lane 0 disabled and enabled", LinkDown::Lane0Disabled},
        {"cable out and in", LinkDown::CableOut},
    };
    for (const auto& [name, how] : cases) {
        SCOPED_TRACE(name);
        Build(BenchBuilder().host().device(0, 1));
        std::vector<std::uint32_t> atReset;
        for (const std::uint8_t lane : {1, 2})
            for (const LinkField& field : linkFields)
                atReset.push_back(Peek(kHost, lane, field.dword) & field.mask);
        TargetSpeed(kHost, 1, 0x8);
        Bond();
        for (const std::uint8_t lane : {1, 2}) {
            Write(kHost, lane, ADP_CS_5, Make(ADP_CS_5_LINK_CREDITS_MASK, 7), ADP_CS_5_LINK_CREDITS_MASK);
            Write(kHost, lane, model::kAdapterTmuCapability + TMU_ADP_CS_3, TMU_ADP_CS_3_UDM, TMU_ADP_CS_3_UDM);
            Write(kHost, lane, kLaneControlDword, LANE_ADP_CS_1_CL1_ENABLE, LANE_ADP_CS_1_CL1_ENABLE);
        }
        switch (how) {
        case LinkDown::PortReset:
            ResetPort(kHost, 1);
            break;
        case LinkDown::Lane0Disabled:
            Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
            Write(kHost, 1, kLaneControlDword, 0, LANE_ADP_CS_1_LD);
            break;
        case LinkDown::CableOut:
            m_Fabric->unplug(kDevice1);
            m_Fabric->plug(kDevice1);
            break;
        }
        m_Clock.advance(model::kLinkTrainingTime);
        std::size_t at = 0;
        for (const std::uint8_t lane : {1, 2})
            for (const LinkField& field : linkFields)
                EXPECT_EQ(Peek(kHost, lane, field.dword) & field.mask, atReset[at++])
                    << "lane adapter " << int(lane) << " dword " << field.dword;
        EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_TARGET_SPEED_MASK), 0x8u)
            << "the target speed is the next training's";
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
        EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), NEGOTIATED_WIDTH_X1);
    }
}

struct FecCase {
    const char* name;
    LinkSpec link;
    std::uint32_t hostTarget; // Target Link Speed on the host's lane 0; 0: as at reset
    std::uint32_t request;    // PORT_CS_19 RS-FEC requests written on the host's lane 0
    const char* fault;
    std::uint32_t enabled; // PORT_CS_18 RS-FEC bits at both ends
};

//   [Host]
//     1 |  the link in the table
//   [Device 1]
TEST_F(CoupledLink, RsFecFollowsTheDownstreamFacingPortsRequest)
{
    constexpr std::uint32_t kBoth = PORT_CS_19_RS_FEC_GEN2 | PORT_CS_19_RS_FEC_GEN3;
    const FecCase cases[] = {
        {"Gen 3, requested", {}, 0, kBoth, nullptr, PORT_CS_18_RS_FEC_GEN3},
        {"Gen 2, requested", {}, 0x8, PORT_CS_19_RS_FEC_GEN2, nullptr, PORT_CS_18_RS_FEC_GEN2},
        {"Gen 3, not requested", {}, 0xC, 0, nullptr, 0},
        {"Gen 2, requested at Gen 3 only", {}, 0x8, PORT_CS_19_RS_FEC_GEN3, nullptr, 0},
        {"Gen 4 reports neither", Gen4(), 0, kBoth, nullptr, 0},
        {"Gen 3, not negotiated", {}, 0xC, kBoth, "router.link.rs_fec_not_negotiated", 0},
    };
    for (const FecCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(BenchBuilder().host().device(0, 1).link(c.link), c.fault);
        if (c.hostTarget)
            TargetSpeed(kHost, 1, c.hostTarget);
        Write(kHost, 1, kPortControlDword, c.request, kBoth);
        ResetPort(kHost, 1);
        m_Clock.advance(model::kLinkTrainingTime);
        constexpr std::uint32_t kEnabled = PORT_CS_18_RS_FEC_GEN2 | PORT_CS_18_RS_FEC_GEN3;
        EXPECT_EQ(Peek(kHost, 1, kPortStatusDword) & kEnabled, c.enabled);
        EXPECT_EQ(Peek(kDevice1, 1, kPortStatusDword) & kEnabled, c.enabled);
    }
}

struct CableCase {
    const char* name;
    LinkSpec link;
    bool unplugged;
    std::uint32_t bits;
};

//   [Host]
//     1 |  the link in the table
//   [Device 1]
// Version 2 routers: the cable bits are reserved before.
TEST_F(CoupledLink, BothPortsReportTheCable)
{
    constexpr std::uint32_t kCable = PORT_CS_18_CABLE_GEN3 | PORT_CS_18_CABLE_GEN4 | PORT_CS_18_CSA;
    LinkSpec gen3Cable = Gen4();
    gen3Cable.cable.generation = 3;
    LinkSpec symmetricCable = Gen4();
    symmetricCable.cable.asymmetric = false;
    const CableCase cases[] = {
        {"Gen 4 cable", Gen4(), false, kCable},
        {"Gen 3 ports, their cable", {}, false, PORT_CS_18_CABLE_GEN3},
        {"Gen 3 cable", gen3Cable, false, PORT_CS_18_CABLE_GEN3},
        {"cable not asymmetric", symmetricCable, false, PORT_CS_18_CABLE_GEN3 | PORT_CS_18_CABLE_GEN4},
        {"no cable", Gen4(), true, 0},
    };
    for (const CableCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(BenchBuilder().host().version(2).device(0, 1).version(2).link(c.link));
        if (c.unplugged)
            m_Fabric->unplug(kDevice1);
        EXPECT_EQ(Peek(kHost, 1, kPortStatusDword) & kCable, c.bits);
        if (!c.unplugged) {
            EXPECT_EQ(Peek(kDevice1, 1, kPortStatusDword) & kCable, c.bits);
        }
    }
}

//   [Host]
//     1 |             3 |
//   [Device 1]      [TBT3 device]
TEST_F(CoupledLink, ALinkToATbt3RouterRunsInTbt3CompatibleMode)
{
    Build(BenchBuilder().host().device(0, 1).device(0, 3).tbt3());
    EXPECT_EQ(Peek(kHost, 1, kPortStatusDword) & PORT_CS_18_TCM, 0u);
    EXPECT_EQ(Peek(kDevice1, 1, kPortStatusDword) & PORT_CS_18_TCM, 0u);
    EXPECT_NE(Peek(kHost, 3, kPortStatusDword) & PORT_CS_18_TCM, 0u);
    EXPECT_NE(Peek(Route{3}, 1, kPortStatusDword) & PORT_CS_18_TCM, 0u);
}

//   [Host]
//     3 |
//   [TBT3 device]
//     3 |
//   [Device 3 3]
TEST_F(CoupledLink, AThunderbolt3RouterHasNoLockToSetWhenALinkBelowGoesDown)
{
    Build(BenchBuilder().host().device(0, 3).tbt3().device(1, 3));
    m_Fabric->unplug(Route{3, 3});
    EXPECT_EQ(Peek(Route{3}, 3, ADP_CS_4) & ADP_CS_4_LOCK, 0u);
    m_Fabric->unplug(Route{3});
    EXPECT_NE(Peek(kHost, 3, ADP_CS_4) & ADP_CS_4_LOCK, 0u) << "a USB4 router's port locks";
}

struct UnplugPlugCase {
    const char* name;
    bool marked;
    std::chrono::milliseconds held;
};

//   [Host]
//     1 |  the analyzer in the link
//   [Device 1]
TEST_F(CoupledLink, OneUnplugPlugTakesTheLinkDownAndBringsItBack)
{
    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch.Path();
    const UnplugPlugCase cases[] = {
        {"analyzer in the link, out for the bench's time", true, AnalyzerSetup().unplugTime},
        {"analyzer in the link, back at once", true, 0ms},
        {"no link marked", false, AnalyzerSetup().unplugTime},
    };
    for (const UnplugPlugCase& c : cases) {
        SCOPED_TRACE(c.name);
        BenchBuilder builder;
        builder.host().device(0, 1);
        if (c.marked)
            builder.analyzerInLink();
        Build(builder);
        AnalyzerSetup setup;
        setup.units = {{42, 0x13, 1, 1, true, {}}};
        setup.unplugTime = c.held;
        AnalyzerSoftware software(setup, folder, *m_Bench, "analyzer");
        // The reply's result.
        const auto ask = [&](const std::string& members) {
            rapidjson::Document reply;
            reply.Parse(software.answer(1, R"({"root": "Usb", )" + members + "}").c_str());
            EXPECT_FALSE(reply.HasMember("error")) << reply["error"].GetString();
            return reply.HasMember("result") && reply["result"].IsString() ? std::string(reply["result"].GetString())
                                                                            : std::string();
        };
        const std::string id = ask(R"("function": "CreateInstance", "id": "0", "parameters": [])");
        const std::string method = R"("id": ")" + id + R"(", "result": null, "method": )";
        ask(method + R"("BindUnit", "parameters": [{"type": "VT_I2", "value": "42"}])");
        ask(method + R"("UsbUnplugPlug", "parameters": [])");

        const auto plugs = [&] {
            return m_Bench->events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Plug; });
        };
        if (!c.marked) {
            EXPECT_TRUE(Take(Answer::Kind::HotPlugEvent).empty());
            EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
            const auto logged = plugs();
            ASSERT_EQ(logged.size(), 2u) << "the unit's own log shows both";
            EXPECT_EQ(logged[0].value, 0u);
            EXPECT_EQ(logged[1].value, 1u);
            continue;
        }
        std::vector<Answer> events = Take(Answer::Kind::HotPlugEvent);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].unplug);
        EXPECT_EQ(State(kHost, 1), c.held > 0ms ? AdapterState::CLd : AdapterState::Training) << "unplugged";
        m_Client->acknowledgeHotPlug(kHost, 1, true);
        events = Take(Answer::Kind::HotPlugEvent);
        ASSERT_EQ(events.size(), 1u) << "lane 1's unplug, held behind lane 0's, is told however soon it was undone";
        EXPECT_TRUE(events[0].unplug);
        EXPECT_EQ(events[0].hotPlugAdapter, 2);
        m_Client->acknowledgeHotPlug(kHost, 2, true);

        m_Clock.advance(c.held);
        EXPECT_EQ(State(kHost, 1), AdapterState::Training) << "plugged in again once the unplug time is over";
        m_Clock.advance(model::kLinkTrainingTime);
        events = Take(Answer::Kind::HotPlugEvent);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_FALSE(events[0].unplug);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0);

        const auto logged = plugs();
        ASSERT_EQ(logged.size(), 2u) << "unplugged, plugged again";
        EXPECT_EQ(logged[0].value, 0u);
        EXPECT_EQ(logged[1].value, 1u);
        EXPECT_EQ(logged[1].when - logged[0].when, c.held);
    }
}

} // namespace
