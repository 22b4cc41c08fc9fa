// Router behaviour the connection manager relies on: reset values, Router
// Ready and Configuration Ready on the bench clock, ROP_CMPLT on version 2
// routers, link training, lane disable, lane bonding, path tear-down, the TMU
// and the TBT3 variant; each fault switch beside a conforming bench.
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Usb4PortRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/TmuRegisters.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Get;

const Route kRouterModelHost{};
const Route kDevice1{1};
constexpr std::uint16_t kLaneControl = model::kLaneCapability + LANE_ADP_CS_1;
constexpr std::uint16_t kBonding = model::kUsb4PortCapability + PORT_CS_18;
constexpr std::uint16_t kRouterTmu = model::kRouterTmuCapability;

// A bench on a manual clock that starts when the bench is made.
class RouterModel : public ::testing::Test
{
protected:
    // With the fault switched on, when one is named.
    void Make(BenchBuilder& builder, const char* fault)
    {
        if (fault)
            builder.fault(fault);
        Make(builder);
    }
    void Make(const BenchBuilder& builder)
    {
        m_Bench = builder.buildUnique();
        m_Fabric = m_Bench->find<Fabric>();
        m_Client = std::make_unique<ControlClient>(m_Fabric->hostInterface());
    }
    // Every router gets its topology ID, so that requests reach past it.
    void Enumerate()
    {
        EnumerateBelow(*m_Client, *m_Fabric);
        m_Client->take();
    }
    std::uint32_t Peek(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address)
    {
        const std::optional<std::uint32_t> value = m_Fabric->peek(route, space, adapter, address);
        EXPECT_TRUE(value) << route.text() << " adapter " << int(adapter) << " address " << address;
        return value.value_or(0xDEADBEEF);
    }
    AdapterState State(const Route& route, std::uint8_t adapter)
    {
        return static_cast<AdapterState>(Get(Peek(route, Space::Adapter, adapter, kLaneControl),
                                             LANE_ADP_CS_1_ADAPTER_STATE_MASK));
    }
    bool Bit(const Route& route, std::uint16_t address, std::uint32_t bit)
    {
        return (Peek(route, Space::Router, 0, address) & bit) != 0;
    }
    std::vector<Answer> Rop(std::uint8_t info)
    {
        std::vector<Answer> found;
        for (Answer& answer : m_Client->take())
            if (answer.is(EventCode::ROP_CMPLT) && answer.notification.eventInfo == info)
                found.push_back(std::move(answer));
        return found;
    }

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    std::unique_ptr<Bench> m_Bench;
    Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Client;
};

struct ResetCase {
    const char* name;
    Route route;
    Space space;
    std::uint8_t adapter;
    std::uint16_t address;
    std::uint32_t mask;
    std::uint32_t expected;
};

//   [Host]
//     1 |             3 |
//   [Device 1] v2     [Device 0 0 0 0 0 0 3] TBT3
//     DP IN 5
TEST_F(RouterModel, RegistersComeOutOfResetWithTheirValues)
{
    Make(BenchBuilder().host().device(0, 1).version(2).withDpIn(5).device(0, 3).tbt3());
    const Route tbt3{3};
    const ResetCase cases[] = {
        {"ROUTER_CS_0 host", kRouterModelHost, Space::Router, 0, ROUTER_CS_0, 0xFFFFFFFF, 0x10001234},
        {"ROUTER_CS_1 host: capabilities, upstream 5, max adapter 5", kRouterModelHost, Space::Router, 0, ROUTER_CS_1,
         0xFFFFFFFF, 0x40 | (5u << 8) | (5u << 14)},
        {"ROUTER_CS_1 device: upstream 1, max adapter 5", kDevice1, Space::Router, 0, ROUTER_CS_1,
         ROUTER_CS_1_UPSTREAM_ADAPTER_MASK | ROUTER_CS_1_MAX_ADAPTER_MASK, (1u << 8) | (5u << 14)},
        {"ROUTER_CS_3 topology ID invalid", kDevice1, Space::Router, 0, ROUTER_CS_3, 0xFFFFFFFF, 0},
        {"ROUTER_CS_4 version 1", kRouterModelHost, Space::Router, 0, ROUTER_CS_4, 0xFFFFFFFF, 0x2000000A},
        {"ROUTER_CS_4 version 2", kDevice1, Space::Router, 0, ROUTER_CS_4, ROUTER_CS_4_USB4_VERSION_MASK, 0x40000000},
        {"ROUTER_CS_4 TBT3", tbt3, Space::Router, 0, ROUTER_CS_4, ROUTER_CS_4_USB4_VERSION_MASK, 0},
        {"ROUTER_CS_6 not ready", kDevice1, Space::Router, 0, ROUTER_CS_6, 0xFFFFFFFF, 0},
        {"TMU_RTR_CS_0 header", kRouterModelHost, Space::Router, 0, kRouterTmu, CAP_HEADER_MASK, 0x0300},
        {"TMU_RTR_CS_0 Freq Measurement Window 800", kDevice1, Space::Router, 0, kRouterTmu,
         TMU_RTR_CS_0_FREQ_WINDOW_MASK, 800u << 16},
        {"TMU_RTR_CS_15 averaging constants 8", kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_15, 0xFFFFFFFF,
         8u | (8u << 6) | (8u << 12) | (8u << 18)},
        {"ADP_CS_2 lane: bits 31:24 01h", kRouterModelHost, Space::Adapter, 1, ADP_CS_2, 0xFFFFFFFF, 0x01000001},
        {"ADP_CS_2 host interface: bits 31:24 01h", kRouterModelHost, Space::Adapter, 5, ADP_CS_2, 0xFFFFFFFF,
         0x01000002},
        {"ADP_CS_2 DP IN: bits 31:24 01h", kDevice1, Space::Adapter, 5, ADP_CS_2, 0xFFFFFFFF, 0x010E0101},
        {"ADP_CS_1 lane 0: capabilities and counters", kRouterModelHost, Space::Adapter, 1, ADP_CS_1, 0xFFFFFFFF,
         0x10 | (2u << 8) | ADP_CS_1_COUNTERS_SUPPORTED},
        {"ADP_CS_4 lane: buffers, no non-flow-controlled ones", kRouterModelHost, Space::Adapter, 1, ADP_CS_4,
         ~ADP_CS_4_PLUGGED, 120u << 20},
        {"LANE_ADP_CS_1 PM Secondary", kDevice1, Space::Adapter, 1, kLaneControl, LANE_ADP_CS_1_PMS, LANE_ADP_CS_1_PMS},
        {"PORT_CS_19 RS-FEC requests and Enable Wake on USB4 Wake", kDevice1, Space::Adapter, 1,
         model::kUsb4PortCapability + PORT_CS_19, 0xFFFFFFFF, 0x00040006},
        {"PORT_CS_18 version 1: no cable bits", kRouterModelHost, Space::Adapter, 1, kBonding, 0xFFF00000, 0},
        {"ADP_CS_5 lane: HopIDs, no link credits allocated", kRouterModelHost, Space::Adapter, 1, ADP_CS_5, 0xFFFFFFFF,
         31 | (31u << 11)},
        {"ADP_CS_5 lane 1: no link credits allocated", kDevice1, Space::Adapter, 2, ADP_CS_5,
         ADP_CS_5_LINK_CREDITS_MASK, 0},
        {"LANE_ADP_CS_0 header", kRouterModelHost, Space::Adapter, 1, model::kLaneCapability, CAP_HEADER_MASK, 0x0114},
        {"TMU_ADP_CS_0 header on lane 0", kRouterModelHost, Space::Adapter, 1, model::kAdapterTmuCapability, CAP_HEADER_MASK,
         0x0320},
        {"TMU_ADP_CS_0 header on lane 1", kRouterModelHost, Space::Adapter, 2, model::kAdapterTmuCapability, CAP_HEADER_MASK,
         0x0300},
        {"PORT_CS_0 header", kRouterModelHost, Space::Adapter, 1, model::kUsb4PortCapability, CAP_HEADER_MASK, 0x0600},
        {"DP IN adapter capability: ID 4, Video HopID 9", kDevice1, Space::Adapter, 5, model::kProtocolCapability, 0xFFFFFFFF,
         0x00090400},
        {"PATH_CS_0 of path 0: its credits", kRouterModelHost, Space::Path, 1, PATH_CS_0, 0xFFFFFFFF, 7u << 17},
    };
    for (const ResetCase& c : cases)
        EXPECT_EQ(Peek(c.route, c.space, c.adapter, c.address) & c.mask, c.expected) << c.name;
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, RouterReadyAndConfigurationReadySetOnTheirDeadlines)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "Router Ready never set" : "conforming");
        Make(BenchBuilder().host().device(0, 1), faulty ? "router.ready.never_set" : nullptr);
        m_Clock.advance(model::kLinkTrainingTime);
        m_Client->enumerate(kRouterModelHost);
        m_Client->enumerate(kDevice1);
        m_Clock.advance(model::kRouterReadyTime - 1us);
        EXPECT_FALSE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_RR));
        m_Clock.advance(1us);
        EXPECT_TRUE(Bit(kRouterModelHost, ROUTER_CS_6, ROUTER_CS_6_RR)) << "the host router is never faulted";
        EXPECT_EQ(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_RR), !faulty);
        m_Clock.advance(10s);
        EXPECT_EQ(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_RR), !faulty);

        ASSERT_TRUE(m_Client->writeDword(kDevice1, Space::Router, 0, ROUTER_CS_5, ROUTER_CS_5_CV));
        m_Clock.advance(model::kConfigurationReadyTime - 1us);
        EXPECT_FALSE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_CR));
        m_Clock.advance(1us);
        EXPECT_TRUE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_CR));
    }
}

TEST_F(RouterModel, TopologyIdAndDepthAreKeptAsWritten)
{
    Make(BenchBuilder().host().device(0, 1));
    m_Clock.advance(model::kLinkTrainingTime);
    m_Client->enumerate(kRouterModelHost);
    const std::uint32_t dwords[] = {0x00100000 | 0xFF, 0x01, 0x00ABCDEF | ROUTER_CS_3_VALID | 0x7F000000};
    m_Client->write(kDevice1, Space::Router, 0, ROUTER_CS_1, dwords);
    const std::uint32_t cs1 = Peek(kDevice1, Space::Router, 0, ROUTER_CS_1);
    EXPECT_EQ(Get(cs1, ROUTER_CS_1_DEPTH_MASK), 1u);
    EXPECT_EQ(Get(cs1, ROUTER_CS_1_NEXT_CAP_MASK), model::kRouterTmuCapability) << "read-only fields stay";
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, ROUTER_CS_2), 1u);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, ROUTER_CS_3), 0x00ABCDEF | ROUTER_CS_3_VALID) << "bits 30:24 reserved";
}

struct RopCase {
    const char* name;
    unsigned version;
    bool tns;
    const char* fault;
    std::size_t routerReady;
    std::size_t configurationReady;
};

//   [Host] 1 -> [Device 1] of the version in the table
TEST_F(RouterModel, AVersion2RouterReportsReadinessWithRopCmplt)
{
    const RopCase cases[] = {
        {"version 2", 2, false, nullptr, 1, 1},
        {"version 2, TBT3 not supported", 2, true, nullptr, 0, 1},
        {"version 1", 1, false, nullptr, 0, 0},
        {"version 2, notification missing", 2, false, "router.rop_cmplt.missing", 0, 0},
    };
    for (const RopCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouterSpec spec;
        spec.version = c.version;
        spec.tbt3NotSupported = c.tns;
        Make(BenchBuilder().host().device(0, 1, spec), c.fault);
        m_Clock.advance(model::kLinkTrainingTime);
        m_Client->enumerate(kRouterModelHost);
        m_Client->enumerate(kDevice1);
        EXPECT_TRUE(Rop(1).empty()) << "not before Router Ready";
        m_Clock.advance(model::kRouterReadyTime);
        const std::vector<Answer> ready = Rop(1);
        ASSERT_EQ(ready.size(), c.routerReady);
        if (!ready.empty()) {
            EXPECT_EQ(ready[0].route, kDevice1);
            EXPECT_TRUE(ready[0].cm);
            EXPECT_TRUE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_RR)) << "set when it is reported";
        }
        m_Client->enumerate(kDevice1);
        m_Clock.advance(1s);
        EXPECT_TRUE(Rop(1).empty()) << "sent once; none for a topology ID already valid";
        EXPECT_TRUE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_RR));

        m_Client->writeDword(kDevice1, Space::Router, 0, ROUTER_CS_5, ROUTER_CS_5_CV);
        m_Clock.advance(model::kConfigurationReadyTime);
        EXPECT_EQ(Rop(2).size(), c.configurationReady);
        EXPECT_TRUE(Bit(kDevice1, ROUTER_CS_6, ROUTER_CS_6_CR));
    }
}

struct TrainingCase {
    const char* name;
    LinkSpec link;
    std::uint8_t adapter; // on the host router
    AdapterState state;
    std::uint32_t width;
    std::uint32_t speed;
};

//   [Host] 1 -> [Device 1] with the link in the table
TEST_F(RouterModel, LaneAdaptersTrainToCl0WithinTheirTrainingTime)
{
    LinkSpec gen4;
    gen4.generation = 4;
    LinkSpec oneLane;
    oneLane.width = 1;
    const TrainingCase cases[] = {
        {"Gen 3, lane 0", {}, 1, AdapterState::CL0, NEGOTIATED_WIDTH_X1, 0x4},
        {"Gen 3, lane 1", {}, 2, AdapterState::CL0, NEGOTIATED_WIDTH_X1, 0x4},
        {"Gen 4 is x2 without bonding", gen4, 1, AdapterState::CL0, NEGOTIATED_WIDTH_X2, 0x2},
        {"one lane: lane 1 has no partner", oneLane, 2, AdapterState::CLd, 0, 0},
        {"nothing on port 2", {}, 3, AdapterState::CLd, 0, 0},
    };
    for (const TrainingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(BenchBuilder().host().device(0, 1, RouterSpec{}, c.link));
        if (c.state == AdapterState::CL0) {
            m_Clock.advance(model::kLinkTrainingTime - 1us);
            EXPECT_EQ(State(kRouterModelHost, c.adapter), AdapterState::Training);
            EXPECT_EQ(State(kDevice1, c.adapter), AdapterState::Training);
            m_Clock.advance(1us);
        }
        const std::uint32_t lane = Peek(kRouterModelHost, Space::Adapter, c.adapter, kLaneControl);
        EXPECT_EQ(static_cast<AdapterState>(Get(lane, LANE_ADP_CS_1_ADAPTER_STATE_MASK)), c.state);
        EXPECT_EQ(Get(lane, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK), c.width);
        EXPECT_EQ(Get(lane, LANE_ADP_CS_1_CURRENT_SPEED_MASK), c.speed);
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, DisablingALaneTakesTheLinkDownWithAnUnplugEventPerLane)
{
    Make(BenchBuilder().host().device(0, 1));
    m_Clock.advance(model::kLinkTrainingTime);
    Enumerate();
    const std::uint32_t lane = Peek(kRouterModelHost, Space::Adapter, 1, kLaneControl);
    m_Client->writeDword(kRouterModelHost, Space::Adapter, 1, kLaneControl, lane | LANE_ADP_CS_1_LD);
    std::vector<Answer> answers = m_Client->take();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, Answer::Kind::HotPlugEvent);
    EXPECT_EQ(answers[0].hotPlugAdapter, 1);
    EXPECT_TRUE(answers[0].unplug);
    EXPECT_EQ(State(kRouterModelHost, 1), AdapterState::Disabled);
    answers = m_Client->read(kDevice1, Space::Router, 0, ROUTER_CS_0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].is(EventCode::ERR_CONN)) << "whatever the port's Lock";
    EXPECT_EQ(answers[0].notification.eventInfo, 1);
    EXPECT_NE(Peek(kRouterModelHost, Space::Adapter, 1, ADP_CS_4) & ADP_CS_4_LOCK, 0u);
    EXPECT_NE(Peek(kRouterModelHost, Space::Adapter, 2, ADP_CS_4) & ADP_CS_4_LOCK, 0u) << "both lanes of the port lock";
    m_Client->acknowledgeHotPlug(kRouterModelHost, 1, true);
    answers = m_Client->take();
    ASSERT_EQ(answers.size(), 1u) << "lane 1, which trained as a lane of its own, goes down too";
    EXPECT_EQ(answers[0].hotPlugAdapter, 2);
    EXPECT_TRUE(answers[0].unplug);
    m_Client->acknowledgeHotPlug(kRouterModelHost, 2, true);

    m_Client->writeDword(kRouterModelHost, Space::Adapter, 1, kLaneControl, lane);
    EXPECT_EQ(State(kRouterModelHost, 1), AdapterState::Training);
    m_Clock.advance(model::kLinkTrainingTime);
    answers = m_Client->take();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, Answer::Kind::HotPlugEvent);
    EXPECT_FALSE(answers[0].unplug);
    answers = m_Client->read(kDevice1, Space::Router, 0, ROUTER_CS_3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].is(EventCode::ERR_LOCK)) << "locked until the connection manager unlocks it";
    m_Client->unlock(kRouterModelHost, 1);
    EXPECT_EQ(m_Client->readDword(kDevice1, Space::Router, 0, ROUTER_CS_3), 0u) << "the device powered on afresh";
}

struct BondingCase {
    const char* name;
    bool canBond;
    const char* fault;
    bool enabled;
};

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, BondingEnabledIsSetWhenBothEndsCanBond)
{
    const BondingCase cases[] = {
        {"both can bond", true, nullptr, true},
        {"the device cannot", false, nullptr, false},
        {"never enabled", true, "router.bonding.never_enabled", false},
    };
    for (const BondingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkSpec link;
        link.bonding = c.canBond;
        Make(BenchBuilder().host().device(0, 1, RouterSpec{}, link), c.fault);
        EXPECT_FALSE(Peek(kRouterModelHost, Space::Adapter, 1, kBonding) & PORT_CS_18_BE) << "not before CL0";
        m_Clock.advance(model::kLinkTrainingTime);
        EXPECT_EQ((Peek(kRouterModelHost, Space::Adapter, 1, kBonding) & PORT_CS_18_BE) != 0, c.enabled);
        const std::uint32_t widths = Get(Peek(kDevice1, Space::Adapter, 1, model::kLaneCapability),
                                         LANE_ADP_CS_0_SUPPORTED_WIDTHS_MASK);
        EXPECT_EQ((widths & SUPPORTED_WIDTH_X2) != 0, c.canBond);
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, LaneBondingJoinsLane1ToLane0WhenAsked)
{
    Make(BenchBuilder().host().device(0, 1));
    m_Clock.advance(model::kLinkTrainingTime);
    Enumerate();
    const auto width = [&](const Route& route, std::uint8_t adapter) {
        return Get(Peek(route, Space::Adapter, adapter, kLaneControl), LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK);
    };
    const auto request = [&](const Route& route, std::uint8_t adapter, std::uint32_t set, std::uint32_t mask) {
        const std::uint32_t old = Peek(route, Space::Adapter, adapter, kLaneControl);
        m_Client->writeDword(route, Space::Adapter, adapter, kLaneControl, (old & ~mask) | set);
    };
    request(kRouterModelHost, 1, LANE_ADP_CS_1_LB, LANE_ADP_CS_1_LB);
    EXPECT_EQ(width(kRouterModelHost, 1), NEGOTIATED_WIDTH_X1) << "both targets must be x2 first";
    request(kRouterModelHost, 1, 0, LANE_ADP_CS_1_LB);

    const std::uint32_t x2 = fields::Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X2);
    for (const auto& [route, adapter] : {std::pair{kRouterModelHost, 1}, {kRouterModelHost, 2}, {kDevice1, 1}, {kDevice1, 2}})
        request(route, static_cast<std::uint8_t>(adapter), x2, LANE_ADP_CS_1_TARGET_WIDTH_MASK);
    request(kRouterModelHost, 1, LANE_ADP_CS_1_LB, LANE_ADP_CS_1_LB);
    EXPECT_EQ(State(kRouterModelHost, 1), AdapterState::Training);
    m_Clock.advance(model::kBondingTime);
    for (const auto& [route, adapter] : {std::pair{kRouterModelHost, 1}, {kRouterModelHost, 2}, {kDevice1, 1}, {kDevice1, 2}}) {
        EXPECT_EQ(State(route, static_cast<std::uint8_t>(adapter)), AdapterState::CL0);
        EXPECT_EQ(width(route, static_cast<std::uint8_t>(adapter)), NEGOTIATED_WIDTH_X2);
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, PendingPacketsClearsAfterAPathIsTornDown)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "pending stuck" : "conforming");
        Make(BenchBuilder().host().device(0, 1), faulty ? "router.path.pending_stuck" : nullptr);
        m_Clock.advance(model::kLinkTrainingTime);
        Enumerate();
        const std::uint16_t entry = 2 * 8; // HopID 8
        const std::uint32_t path[] = {PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, 3) | 9,
                                      PATH_CS_1_IFC | PATH_CS_1_EFC | 1};
        m_Client->write(kDevice1, Space::Path, 1, entry, path);
        EXPECT_EQ(Peek(kDevice1, Space::Path, 1, entry + 1) & PATH_CS_1_PENDING, 0u);
        EXPECT_EQ(Peek(kDevice1, Space::Path, 1, entry), path[0]);
        m_Client->writeDword(kDevice1, Space::Path, 1, entry, path[0] & ~PATH_CS_0_VALID);
        EXPECT_NE(Peek(kDevice1, Space::Path, 1, entry + 1) & PATH_CS_1_PENDING, 0u);
        m_Clock.advance(model::kPendingDrainTime);
        EXPECT_EQ((Peek(kDevice1, Space::Path, 1, entry + 1) & PATH_CS_1_PENDING) != 0, faulty);
        m_Clock.advance(1s);
        EXPECT_EQ((Peek(kDevice1, Space::Path, 1, entry + 1) & PATH_CS_1_PENDING) != 0, faulty);
    }
}

// The router under test (device 1) reads every path entry up to Max Input HopID; with the fault its
// lane adapters lack the last one.
TEST_F(RouterModel, PathEntriesReadUpToMaxInputHopId)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "space short" : "conforming");
        Make(BenchBuilder().host().device(0, 1).withDpIn(5), faulty ? "router.path.space_short" : nullptr);
        m_Clock.advance(model::kLinkTrainingTime);
        Enumerate();
        const auto last = static_cast<std::uint16_t>(2 * model::kLaneMaxHopId);
        for (const std::uint8_t adapter : {std::uint8_t{1}, std::uint8_t{3}}) {
            const std::vector<Answer> entry = m_Client->read(kDevice1, Space::Path, adapter, last, 2);
            ASSERT_EQ(entry.size(), 1u);
            EXPECT_EQ(entry.front().is(EventCode::ERR_ADDR), faulty) << int(adapter);
            EXPECT_EQ(entry.front().kind == Answer::Kind::ReadResponse, !faulty) << int(adapter);
            EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Path, adapter, last - 2)) << "the entry before it";
        }
        // The host router is not under test, and protocol adapters keep their entries.
        EXPECT_TRUE(m_Client->readDword(kRouterModelHost, Space::Path, 1, last));
        EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Path, 5, 2 * model::kProtocolMaxHopId));
    }
}

//   [Host] 1 -> [Device 1]: adapter 1 linked lane 0, 2 its lane 1, 3 an unlinked lane 0, 5 DP IN
TEST_F(RouterModel, TheAdapterDefaultsReadThroughControlPacketsByVersion)
{
    struct Field {
        const char* name;
        std::uint8_t adapter;
        std::uint16_t address;
        std::uint32_t mask;
        std::uint32_t version1;
        std::uint32_t version2;
    };
    const std::uint16_t port = model::kUsb4PortCapability;
    const Field fields[] = {
        {"ADP_CS_2 bits 31:24 of a lane adapter", 1, ADP_CS_2, 0xFF000000, 0x01000000, 0x01000000},
        {"ADP_CS_2 bits 31:24 of a DP IN adapter", 5, ADP_CS_2, 0xFF000000, 0x01000000, 0x01000000},
        {"Non-Flow Controlled Buffers", 1, ADP_CS_4, ADP_CS_4_NFC_BUFFERS_MASK, 0, 0},
        {"Link Credits Allocated", 2, ADP_CS_5, ADP_CS_5_LINK_CREDITS_MASK, 0, 0},
        {"byte counting and its lock on lane 0", 1, ADP_CS_1, 0x00F00000, 0, ADP_CS_1_BCS | ADP_CS_1_LBS},
        {"none on lane 1, which has no counter sets", 2, ADP_CS_1, 0x00F00000, 0, 0},
        {"PM Secondary", 3, model::kLaneCapability + LANE_ADP_CS_1, LANE_ADP_CS_1_PMS, LANE_ADP_CS_1_PMS,
         LANE_ADP_CS_1_PMS},
        {"PORT_CS_19 of an unlinked port", 3, static_cast<std::uint16_t>(port + PORT_CS_19), 0xFFFFFFFF, 0x00040006,
         0x00040006},
        {"PORT_CS_18 bits 31:20 of a linked port", 1, static_cast<std::uint16_t>(port + PORT_CS_18), 0xFFF00000, 0,
         PORT_CS_18_CABLE_GEN3},
    };
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        Make(BenchBuilder().host().version(2).device(0, 1).version(version).withDpIn(5));
        m_Clock.advance(model::kLinkTrainingTime);
        Enumerate();
        for (const Field& field : fields) {
            const std::optional<std::uint32_t> value =
                m_Client->readDword(kDevice1, Space::Adapter, field.adapter, field.address);
            ASSERT_TRUE(value) << field.name;
            EXPECT_EQ(*value & field.mask, version == 2 ? field.version2 : field.version1) << field.name;
        }
    }
}

//   [Host] 1 -> [Device 1], a VSC (ID 7, 2 dwords) after its TMU capability
TEST_F(RouterModel, DefaultImageFaultsChangeTheRouterSpaceTheyName)
{
    struct Row {
        const char* fault;
        Space space;
        std::uint8_t adapter;
        std::uint16_t address;
        std::uint32_t mask;
        std::uint32_t conforming;
        std::uint32_t faulty;
    };
    const std::uint16_t vsc = model::kRouterVendorCapabilities;
    const Row rows[] = {
        {"router.capability.tmu_not_first", Space::Router, 0, ROUTER_CS_1, ROUTER_CS_1_NEXT_CAP_MASK, kRouterTmu, vsc},
        {"router.capability.tmu_not_first", Space::Router, 0, kRouterTmu, 0xFF, vsc, 0},
        {"router.capability.tmu_not_first", Space::Router, 0, vsc, 0xFF, 0, kRouterTmu},
        {"router.tmu.averaging_not_default", Space::Router, 0, kRouterTmu + TMU_RTR_CS_15, 0x00FFFFFF,
         8u | (8u << 6) | (8u << 12) | (8u << 18), 0},
        {"router.reserved.bit_set", Space::Router, 0, ROUTER_CS_5, 1u << 22, 0, 1u << 22},
        {"router.reserved.bit_set", Space::Adapter, 5, ADP_CS_3, 1u << 26, 0, 1u << 26},
        // Lane 1 and the DP IN adapter have no counter sets.
        {"router.adapter.counters_without_sets", Space::Adapter, 2, ADP_CS_1, 0x000FFF00, 0,
         ADP_CS_1_COUNTERS_SUPPORTED},
        // Linked at Gen 3: Gen 2 and Gen 3 on lane 0, Gen 2 alone on lane 1.
        {"router.lane.lane1_speeds_differ", Space::Adapter, 2, model::kLaneCapability, 0x000F0000, 0xCu << 16,
         0x8u << 16},
        {"router.lane.lane1_speeds_differ", Space::Adapter, 1, model::kLaneCapability, 0x000F0000, 0xCu << 16,
         0xCu << 16},
        {"router.dp.hopids_zero", Space::Adapter, 5, model::kProtocolCapability, 0x07FF0000, 9u << 16, 0},
    };
    fabric::RouterSpec device;
    device.vendorCapabilities.push_back({false, 7, 2});
    for (const Row& row : rows) {
        for (const bool faulty : {false, true}) {
            SCOPED_TRACE(std::string(row.fault) + (faulty ? " on" : " off") + " at " + std::to_string(row.address));
            BenchBuilder builder;
            builder.host().device(0, 1, device).withDpIn(5);
            Make(builder, faulty ? row.fault : nullptr);
            EXPECT_EQ(Peek(kDevice1, row.space, row.adapter, row.address) & row.mask,
                      faulty ? row.faulty : row.conforming);
        }
    }
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, CreditsAreWritableWhereTheConnectionManagerWritesThem)
{
    Make(BenchBuilder().host().device(0, 1));
    m_Clock.advance(model::kLinkTrainingTime);
    Enumerate();
    m_Client->writeDword(kDevice1, Space::Adapter, 1, ADP_CS_5, 0xFFFFFFFF);
    const std::uint32_t cs5 = Peek(kDevice1, Space::Adapter, 1, ADP_CS_5);
    EXPECT_EQ(Get(cs5, ADP_CS_5_LINK_CREDITS_MASK), 0x7Fu);
    EXPECT_EQ(Get(cs5, ADP_CS_5_MAX_INPUT_HOPID_MASK), model::kLaneMaxHopId) << "read only";
    m_Client->writeDword(kDevice1, Space::Adapter, 1, ADP_CS_4, 0x3FF);
    const std::uint32_t cs4 = Peek(kDevice1, Space::Adapter, 1, ADP_CS_4);
    EXPECT_EQ(Get(cs4, ADP_CS_4_NFC_BUFFERS_MASK), 0x3FFu);
    EXPECT_EQ(Get(cs4, ADP_CS_4_TOTAL_BUFFERS_MASK), model::kLaneTotalBuffers);
}

//   [Host] 1 -> [Device 1]: a Gen 3 link whose lanes software has not bonded, and a Gen 4 link, whose
// lanes are one from training (symmetric, then three transmitters at the host).
TEST_F(RouterModel, BondedLanesReportTheirPortsBuffersOnLane0)
{
    const auto total = [this](const Route& route, std::uint8_t adapter) {
        return Get(Peek(route, Space::Adapter, adapter, ADP_CS_4), ADP_CS_4_TOTAL_BUFFERS_MASK);
    };
    for (const bool gen4 : {false, true}) {
        SCOPED_TRACE(gen4 ? "Gen 4, bonded" : "Gen 3, lanes apart");
        fabric::LinkSpec link;
        link.generation = gen4 ? 4 : 3;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, fabric::RouterSpec{}, link).version(2);
        Make(builder);
        m_Clock.advance(model::kLinkTrainingTime);
        Enumerate();
        for (const Route& route : {kRouterModelHost, kDevice1}) {
            EXPECT_EQ(total(route, 1), gen4 ? 2 * model::kLaneTotalBuffers : model::kLaneTotalBuffers);
            EXPECT_EQ(total(route, 2), gen4 ? 0u : model::kLaneTotalBuffers);
        }
    }
}

//   [Host] 1 -> [Device 1] version 2
TEST_F(RouterModel, TmuRegistersRunOnTheBenchClockAndKeepWhatIsConfigured)
{
    Make(BenchBuilder().host().device(0, 1).version(2));
    m_Clock.advance(model::kLinkTrainingTime);
    Enumerate();
    const std::uint32_t before = Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_1);
    m_Clock.advance(1ms);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_1) - before, 1000000u << 16)
        << "nanoseconds with 16 fractional bits";

    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_3, 0x01230000);
    EXPECT_EQ(Get(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_3), TMU_RTR_CS_3_TS_PACKET_INTERVAL_MASK),
              0x0123u);
    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_0, TMU_RTR_CS_0_TD);
    EXPECT_TRUE(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_0) & TMU_RTR_CS_0_TD);

    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_24, 1);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_24), 1u);
    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_25, 0);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_24), 0u) << "a passed post time is taken at once";

    const std::uint32_t cs0 = Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_0);
    EXPECT_TRUE(cs0 & TMU_RTR_CS_0_UCAP) << "uni-directional capable unless the bench says otherwise";
    EXPECT_FALSE(cs0 & TMU_RTR_CS_0_TSNS) << "time sync supported unless the bench says otherwise";
    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_0,
                         (cs0 | TMU_RTR_CS_0_IDE | TMU_RTR_CS_0_TSNS) & ~TMU_RTR_CS_0_UCAP);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_0), cs0 | TMU_RTR_CS_0_IDE)
        << "IDE is written, the capability bits are not";
    m_Client->writeDword(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_18, 0x12345678);
    EXPECT_EQ(Peek(kDevice1, Space::Router, 0, kRouterTmu + TMU_RTR_CS_18), 0x00340000u)
        << "DeltaAvgConst is stored, the inter-domain time stamp reads 0";

    const std::uint16_t tmu = model::kAdapterTmuCapability;
    m_Client->writeDword(kDevice1, Space::Adapter, 2, tmu + TMU_ADP_CS_6, TMU_ADP_CS_6_DTS);
    EXPECT_EQ(Peek(kDevice1, Space::Adapter, 2, tmu + TMU_ADP_CS_6), TMU_ADP_CS_6_DTS) << "lane 1 has one too";
    m_Client->writeDword(kDevice1, Space::Adapter, 1, tmu + TMU_ADP_CS_9, 0x00640A05);
    EXPECT_EQ(Peek(kDevice1, Space::Adapter, 1, tmu + TMU_ADP_CS_9), 0x00640A05u) << "version 2 adds TMU_ADP_CS_9";
}

//   [Host] 1 -> [Device 1]
TEST_F(RouterModel, AHostRouterResetPowersTheDomainOnAgain)
{
    Make(BenchBuilder().host().device(0, 1));
    m_Clock.advance(model::kLinkTrainingTime);
    m_Client->enumerate(kRouterModelHost);
    m_Client->enumerate(kDevice1);
    HostInterface& hostInterface = m_Fabric->hostInterface();
    hostInterface.writeRegister(hostif::HOST_ROUTER_RESET, hostif::HOST_ROUTER_RESET_REQUEST);
    m_Clock.advance(hostif::kHostRouterResetTime - 1us);
    EXPECT_TRUE(Bit(kRouterModelHost, ROUTER_CS_3, ROUTER_CS_3_VALID)) << "not before the reset completes";
    m_Clock.advance(1us);
    EXPECT_FALSE(Bit(kRouterModelHost, ROUTER_CS_3, ROUTER_CS_3_VALID));
    EXPECT_EQ(State(kRouterModelHost, 1), AdapterState::Training) << "its links train again";
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(State(kRouterModelHost, 1), AdapterState::CL0);
    EXPECT_FALSE(Bit(kDevice1, ROUTER_CS_3, ROUTER_CS_3_VALID));
}

//   [Host]
//     3 |
//   [TBT3 device] up on its adapter 3
TEST_F(RouterModel, ATbt3RouterHasItsVendorCapabilityWithPortRegions)
{
    RouterSpec spec;
    spec.variant = RouterVariant::Tbt3;
    spec.upstreamAdapter = 3;
    Make(BenchBuilder().host().device(0, 3, spec));
    m_Clock.advance(model::kLinkTrainingTime);
    m_Client->enumerate(kRouterModelHost);
    const Route device{3};
    // Walk the router's capability list as a connection manager would.
    std::uint32_t at = Get(*m_Client->readDword(device, Space::Router, 0, ROUTER_CS_1), ROUTER_CS_1_NEXT_CAP_MASK);
    std::uint32_t header = 0;
    while (at != 0) {
        header = *m_Client->readDword(device, Space::Router, 0, static_cast<std::uint16_t>(at));
        if (Get(header, CAP_ID_MASK) == static_cast<std::uint32_t>(CapabilityId::Vendor))
            break;
        at = Get(header, CAP_NEXT_MASK);
    }
    ASSERT_NE(at, 0u);
    EXPECT_EQ(Get(header, VSEC_ID_MASK), VSEC6_ID);
    EXPECT_EQ(Get(header, CAP_NEXT_MASK) | Get(header, VSEC_LENGTH_MASK), 0u) << "an extended VSEC";
    const std::uint32_t extended = *m_Client->readDword(device, Space::Router, 0, static_cast<std::uint16_t>(at + 1));
    EXPECT_EQ(Get(extended, VSEC_EXT_LENGTH_MASK), model::Vsec6Dwords(2));
    const std::uint32_t regions =
        *m_Client->readDword(device, Space::Router, 0, static_cast<std::uint16_t>(at + VSEC6_REGIONS));
    EXPECT_EQ(Get(regions, VSEC6_REGION_COUNT_MASK), 2u);
    // The region of port 2 (its upstream port, adapters 3 and 4).
    const auto port2 = static_cast<std::uint16_t>(at + Get(regions, VSEC6_FIRST_REGION_MASK) +
                                                  Get(regions, VSEC6_REGION_SIZE_MASK) + 150);
    ASSERT_TRUE(m_Client->writeDword(device, Space::Router, 0, port2, 0x40000000));
    EXPECT_EQ(m_Client->readDword(device, Space::Router, 0, port2), 0x40000000u);

    const std::vector<Answer> answers = m_Client->read(device, Space::Router, 0, ROUTER_CS_0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].header.adapter, 3) << "the adapter the request arrived on";
}

// The field-table fixtures' call: one register of the router or of an adapter comes out of power-on as chosen.
TEST_F(RouterModel, ATestChoosesOneRegistersPowerOnValue)
{
    Make(BenchBuilder().host().powerOnValue(0, ROUTER_CS_0, 0x15011234).powerOnValue(1, ADP_CS_5, 0x00000123));
    EXPECT_EQ(Peek(kRouterModelHost, Space::Router, 0, ROUTER_CS_0), 0x15011234u);
    EXPECT_EQ(Peek(kRouterModelHost, Space::Adapter, 1, ADP_CS_5), 0x00000123u);
    EXPECT_NE(Peek(kRouterModelHost, Space::Adapter, 3, ADP_CS_5), 0x00000123u) << "only the adapter named";
}

//   [Host] DP OUT 6 with a sink, DP OUT 7 without
TEST_F(RouterModel, HpdStatusFollowsTheSinkAndSoftwareCannotChangeIt)
{
    Make(BenchBuilder().host().withDpSink(6).withDpOut(7));
    Enumerate();
    constexpr auto kHpd = static_cast<std::uint16_t>(model::kProtocolCapability + ADP_DP_CS_2);
    EXPECT_EQ(Peek(kRouterModelHost, Space::Adapter, 6, kHpd), ADP_DP_CS_2_HPD_STATUS);
    EXPECT_EQ(Peek(kRouterModelHost, Space::Adapter, 7, kHpd), 0u);
    ASSERT_TRUE(m_Client->writeDword(kRouterModelHost, Space::Adapter, 6, kHpd, 0));
    ASSERT_TRUE(m_Client->writeDword(kRouterModelHost, Space::Adapter, 7, kHpd, ADP_DP_CS_2_HPD_STATUS | ADP_DP_CS_2_SWLI | 1u));
    EXPECT_EQ(Peek(kRouterModelHost, Space::Adapter, 6, kHpd), ADP_DP_CS_2_HPD_STATUS);
    EXPECT_EQ(Peek(kRouterModelHost, Space::Adapter, 7, kHpd), ADP_DP_CS_2_SWLI) << "only SW Link Init is software's";
}

} // namespace
