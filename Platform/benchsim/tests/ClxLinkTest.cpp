// Low-power link states: a link enters the deepest CLx state both ends
// enable and support while it carries no traffic, and returns to CL0 for a
// packet or when the enables are cleared; the exit fault beside a conforming
// link, and the exit written as each adapter's own read-modify-write beside
// one that copies the downstream adapter's dword into the upstream adapter.
#include "LinkBench.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint32_t kEnables = LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE | LANE_ADP_CS_1_CL2_ENABLE;
constexpr std::uint32_t kCl1 = LANE_ADP_CS_1_CL0S_ENABLE | LANE_ADP_CS_1_CL1_ENABLE;

enum class Lanes { Single, Bonded, TwoSingle };

class ClxLink : public LinkBench
{
protected:
    //   [Host]
    //     1 |  Gen 3, its lanes as asked
    //   [Device 1]  with the CLx support given
    void BuildLink(Lanes lanes, const ClxSupport& device = {}, const char* fault = nullptr)
    {
        Build(BenchBuilder().host().device(0, 1).clx(device), fault);
        if (lanes == Lanes::Single)
            Write(kHost, 2, kLaneControlDword, LANE_ADP_CS_1_LD, LANE_ADP_CS_1_LD);
        if (lanes == Lanes::Bonded) {
            const std::uint32_t x2 = fields::Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X2);
            for (const auto& [route, adapter] : {std::pair{kHost, 1}, {kHost, 2}, {kDevice1, 1}, {kDevice1, 2}})
                Write(route, static_cast<std::uint8_t>(adapter), kLaneControlDword, x2,
                      LANE_ADP_CS_1_TARGET_WIDTH_MASK);
            Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LB, LANE_ADP_CS_1_LB);
        }
        m_Clock.advance(1s);
    }
    void Enable(std::uint32_t host, std::uint32_t device)
    {
        Write(kHost, 1, kLaneControlDword, host, kEnables);
        Write(kDevice1, 1, kLaneControlDword, device, kEnables);
    }
};

struct EntryCase {
    const char* name;
    Lanes lanes;
    ClxSupport device;
    std::uint32_t hostEnables;
    std::uint32_t deviceEnables;
    AdapterState hostState; // after the idle time
    AdapterState deviceState;
};

TEST_F(ClxLink, ALinkEntersTheDeepestStateBothEndsEnableWhileIdle)
{
    const EntryCase cases[] = {
        {"CL1 on a single lane", Lanes::Single, {}, kCl1, kCl1, AdapterState::CL1, AdapterState::CL1},
        {"CL2 on bonded lanes", Lanes::Bonded, {}, kEnables, kEnables, AdapterState::CL2, AdapterState::CL2},
        {"CL2 where the device lacks it", Lanes::Bonded, {true, true, false}, kEnables, kEnables, AdapterState::CL1,
         AdapterState::CL1},
        {"CL0s, one direction each way", Lanes::Single, {}, LANE_ADP_CS_1_CL0S_ENABLE, LANE_ADP_CS_1_CL0S_ENABLE,
         AdapterState::CL0sTx, AdapterState::CL0sRx},
        {"one end enables", Lanes::Single, {}, kCl1, 0, AdapterState::CL0, AdapterState::CL0},
        {"two single-lane links", Lanes::TwoSingle, {}, kCl1, kCl1, AdapterState::CL0, AdapterState::CL0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(c.lanes, c.device);
        Enable(c.hostEnables, c.deviceEnables);
        m_Clock.advance(model::kClxEntryIdle - 1us);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "not before the idle time";
        m_Clock.advance(1us);
        EXPECT_EQ(State(kHost, 1), c.hostState);
        EXPECT_EQ(State(kDevice1, 1), c.deviceState);
    }
}

TEST_F(ClxLink, TrafficAndClearedEnablesBringTheLinkBackToCl0)
{
    BuildLink(Lanes::Bonded);
    Enable(kCl1, kCl1);
    m_Clock.advance(model::kClxEntryIdle);
    ASSERT_EQ(State(kHost, 1), AdapterState::CL1);
    EXPECT_EQ(State(kHost, 2), AdapterState::CL1) << "both lanes of a bonded link";

    EXPECT_EQ(Field(kDevice1, 1, kLaneControlDword, LANE_ADP_CS_1_CURRENT_SPEED_MASK), 0x4u) << "still Gen 3";
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Router, 0, ROUTER_CS_0));
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "a packet crossed the link";
    m_Clock.advance(model::kClxEntryIdle);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL1) << "idle again";

    Write(kDevice1, 1, kLaneControlDword, 0, kEnables);
    m_Clock.advance(1s);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    EXPECT_EQ(State(kDevice1, 1), AdapterState::CL0);
}

struct ExitCase {
    const char* name;
    bool eachOwnDword;
    const char* fault;
    AdapterState downstream; // the device's lane 0 after the exit
};

//   [Host]  upstream adapter 1
//     1 |  Gen 3, bonded, in CL1
//   [Device 1]  downstream adapter 1
TEST_F(ClxLink, TheExitNeedsEachAdaptersOwnDwordAndALinkThatLeavesCl1)
{
    const ExitCase cases[] = {
        {"each adapter's own dword", true, nullptr, AdapterState::CL0},
        {"the downstream's dword written into the upstream", false, nullptr, AdapterState::Training},
        {"exit fails", true, "router.clx.exit_fails", AdapterState::CL1},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(Lanes::Bonded, {}, c.fault);
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_PMS, LANE_ADP_CS_1_PMS);
        Enable(kCl1, kCl1);
        m_Clock.advance(500ms);
        ASSERT_EQ(State(kHost, 1), AdapterState::CL1);

        const auto exitValue = [](std::uint32_t dword) { return (dword & ~kEnables) | LANE_ADP_CS_1_PMS; };
        const std::uint32_t downstream = exitValue(Read(kDevice1, 1, kLaneControlDword));
        m_Client->writeDword(kDevice1, Space::Adapter, 1, kLaneControlDword, downstream);
        const std::uint32_t upstream = c.eachOwnDword ? exitValue(Read(kHost, 1, kLaneControlDword)) : downstream;
        m_Client->writeDword(kHost, Space::Adapter, 1, kLaneControlDword, upstream);
        EXPECT_EQ(State(kDevice1, 1), c.downstream);
    }
}

//   [Host]
//     1 |
//   [Device 1]  with the CLx support given
TEST_F(ClxLink, PortsAdvertiseTheStatesTheyEnterAndTheClxProtocol)
{
    for (const bool any : {true, false}) {
        SCOPED_TRACE(any ? "all states" : "none");
        BuildLink(Lanes::Single, any ? ClxSupport{} : ClxSupport{false, false, false});
        constexpr std::uint32_t kSupport =
            LANE_ADP_CS_0_CL0S_SUPPORT | LANE_ADP_CS_0_CL1_SUPPORT | LANE_ADP_CS_0_CL2_SUPPORT;
        EXPECT_EQ(Peek(kDevice1, 1, kLaneSupportDword) & kSupport, any ? kSupport : 0);
        EXPECT_EQ((Peek(kDevice1, 1, kPortStatusDword) & PORT_CS_18_CPS) != 0, any);
        EXPECT_NE(Peek(kHost, 1, kPortStatusDword) & PORT_CS_18_CPS, 0u);
        Enable(kCl1, kCl1);
        m_Clock.advance(1s);
        EXPECT_EQ(State(kHost, 1), any ? AdapterState::CL1 : AdapterState::CL0);
    }
}

} // namespace
