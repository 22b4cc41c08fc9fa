// A link into a CLx state and back, on a coupled bench link whose ends enter
// the deepest state both enable while idle and leave it on traffic.
#include "SetupBench.h"

#include "fabrictests/procedures/CLxTransitions.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"

#include <chrono>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr char kCLxTransitionsHost[] = "0 0 0 0 0 0 0";
constexpr char kCLxTransitionsDevice[] = "0 0 0 0 0 0 1";
// Bit 15 of LANE_CS_1, which starts the bonding of the two lanes.
constexpr Field kLaneBonding = FlagAt(15);
// The adapter state that a lane must report once it has left the low power state.
constexpr std::uint32_t kStateCL0 = 2;

// TwoSingle leaves the lanes as enumeration set them up, which is what the lane bonding
// precondition is tested with.
enum class Lanes
{
    Bonded,
    TwoSingle,
};

class CLxTransitions : public SetupBenchTest
{
protected:
    //   [Host]  upstream adapter 1
    //     1 |  Gen 3, lanes as asked
    //   [Device 1]  downstream adapter 1, with the CLx support given
    void BuildLink(Lanes lanes, fabric::ClxSupport device = {}, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().device(0, 1).clx(device);
        if (fault != nullptr)
            builder.fault(fault);
        InstallEnumerated(builder);
        // Bonding takes a fixed order: first the target width on both lanes at both ends, then the
        // bonding bit.
        if (lanes == Lanes::Bonded) {
            for (const char* route : {kCLxTransitionsHost, kCLxTransitionsDevice})
                for (std::uint8_t adapter : {1, 2})
                    WriteLane(route, adapter, kTargetWidth, 3);
            // Set at the host's lane 1 alone; the device end gets no such write.
            WriteLane(kCLxTransitionsHost, 1, kLaneBonding, 1);
            // The bench runs on a manual clock, so bonding cannot finish until time is moved on.
            m_clock.advance(1s);
        }
        ClearLines();
    }
    // Returns the whole LANE_CS_1 dword of one adapter, so that a test can pick a field from it or
    // compare several bits at once.
    std::uint32_t Lane(const char* route, std::uint8_t adapter)
    {
        return ReadPort(route, adapter, LaneRegister(route, adapter, LANE_CS_1));
    }
    void WriteLane(const char* route, std::uint8_t adapter, Field field, std::uint32_t value)
    {
        WritePortField(route, adapter, LaneRegister(route, adapter, LANE_CS_1), field, value);
    }
    // The host is the upstream end and the device the downstream end, both on adapter 1, as in the
    // upstream and downstream adapters that the refusal messages name.
    bool Enter(CLxSTATE state) { return transitionToCLxState(state, kCLxTransitionsHost, kCLxTransitionsDevice, 1, 1); }
    bool Exit() { return transitionFromCLxState(kCLxTransitionsHost, kCLxTransitionsDevice, 1, 1); }
};

TEST_F(CLxTransitions, ABondedLinkEntersCl1AndComesBack)
{
    BuildLink(Lanes::Bonded);
    ASSERT_TRUE(Enter(CLX_STATE_CL1));
    // Entry leaves exactly one end as PM secondary, the host.
    EXPECT_EQ(kPmSecondary.get(Lane(kCLxTransitionsHost, 1)), 1u);
    EXPECT_EQ(kPmSecondary.get(Lane(kCLxTransitionsDevice, 1)), 0u);
    // The enables add up: CL1 needs the CL0s and CL1 bits. Comparing under the full mask also
    // proves that the CL2 bit stayed clear.
    for (const char* route : {kCLxTransitionsHost, kCLxTransitionsDevice})
        EXPECT_EQ(Lane(route, 1) & kClxEnables, kCl0sEnable.mask | kCl1Enable.mask) << route;

    // Each end keeps its own dword: the host's target speed is not the device's.
    WriteLane(kCLxTransitionsHost, 1, kTargetSpeed, 0x4);
    // Gives the idle link time to go into the low power state, so that the exit has something to
    // leave.
    m_clock.advance(1s);
    ASSERT_TRUE(Exit());
    // The exit changes fields in this dword at both ends. If it wrote one end's value to the other
    // or restored an older one, the 0x4 set above would be lost.
    EXPECT_EQ(kTargetSpeed.get(Lane(kCLxTransitionsHost, 1)), 0x4u);
    for (const char* route : {kCLxTransitionsHost, kCLxTransitionsDevice}) {
        EXPECT_EQ(Lane(route, 1) & kClxEnables, 0u) << route;
        // After the exit both ends are PM secondary, so the device's bit, 0 while CLx was enabled,
        // has been set again.
        EXPECT_EQ(kPmSecondary.get(Lane(route, 1)), 1u) << route;
        EXPECT_EQ(kAdapterState.get(Lane(route, 1)), kStateCL0) << route;
    }
}

TEST_F(CLxTransitions, Cl2SetsAllThreeEnables)
{
    BuildLink(Lanes::Bonded);
    ASSERT_TRUE(Enter(CLX_STATE_CL2));
    // The deepest state asks for all three bits, so the masked value equals the mask itself.
    EXPECT_EQ(Lane(kCLxTransitionsDevice, 1) & kClxEnables, kClxEnables);
}

TEST_F(CLxTransitions, ALinkThatStaysInClxFailsTheExit)
{
    BuildLink(Lanes::Bonded, {}, "router.clx.exit_fails");
    ASSERT_TRUE(Enter(CLX_STATE_CL1));
    // The fault concerns leaving CLx, so the link must first be idle long enough to enter it.
    m_clock.advance(1s);
    EXPECT_FALSE(Exit());
    EXPECT_EQ(StatusOf("Transition out of low power CLx State failed"), TEST_STATUS_WARNING);
}

// The support flags stand in the order CL0s, CL1, CL2: {true, false, true} is a device that lacks
// CL1.
struct CLxTransitionsRefusalCase
{
    const char* name;
    Lanes lanes;
    fabric::ClxSupport device;
    CLxSTATE state;
    const char* line;
    TEST_STATUS status;
};

TEST_F(CLxTransitions, PreconditionsThatFailWriteNothing)
{
    // A device with no support at all is refused by the general "CLx protocol" line, before its
    // support for the requested state is named. A missing CL2 is a warning, while a missing CL1 is
    // logged as a pass.
    const CLxTransitionsRefusalCase cases[] = {
        {"two single lanes", Lanes::TwoSingle, {}, CLX_STATE_CL1,
         "Did not transition to CL1 State: Upstream Adapter is not lane bonded or Lane 1 is not disabled.",
         TEST_STATUS_PASS},
        {"no CLx at the device", Lanes::Bonded, {false, false, false}, CLX_STATE_CL0S,
         "Did not transition to CL0s State: Downstream Adapter does not support CLx protocol.", TEST_STATUS_PASS},
        {"no CL2 at the device", Lanes::Bonded, {true, true, false}, CLX_STATE_CL2,
         "Did not transition to CL2 State: Downstream Adapter does not support CL2 State.", TEST_STATUS_WARNING},
        {"no CL1 at the device", Lanes::Bonded, {true, false, true}, CLX_STATE_CL1,
         "Did not transition to CL1 State: Downstream Adapter does not support CL1 State.", TEST_STATUS_PASS},
    };
    for (const CLxTransitionsRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(c.lanes, c.device);
        EXPECT_FALSE(Enter(c.state));
        EXPECT_EQ(StatusOf(c.line), c.status);
        // The enables must still be 0 at both ends, so every precondition has to be checked before
        // the first write, including those that concern only the downstream end.
        for (const char* route : {kCLxTransitionsHost, kCLxTransitionsDevice})
            EXPECT_EQ(Lane(route, 1) & kClxEnables, 0u) << route;
    }
}

TEST_F(CLxTransitions, StateNames)
{
    // These are the names that appear in the log lines, with a small s in CL0s. A value outside
    // the enumeration throws instead of yielding a name.
    EXPECT_STREQ(getCLXStateString(CLX_STATE_CL0S), "CL0s");
    EXPECT_STREQ(getCLXStateString(CLX_STATE_CL2), "CL2");
    EXPECT_EQ(ThrownText([] { getCLXStateString(static_cast<CLxSTATE>(3)); }),
              "getCLXStateString: Invalid CLx State.");
}

} // namespace
