// The capability walk and the exerciser's CL0 wait.
#include "SetupBench.h"

#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/cm/ConnectionManager.h"

namespace {

// Checks restart helpers on small enumerated benches: looking up an adapter's capability, raising
// the CL0 wait for exerciser setups, and searching a router for its connected port. Each fixture
// installs its own topology before the test body, and the expected port numbers follow from where
// the device was attached. The timing test changes a static setting shared by the whole process,
// so it has to put the old value back.
class CapabilityWalk : public SetupBenchTest
{
protected:
    //   [Host]  lane adapters 1 to 4, host interface 5
    //     1 |
    //   [Device 1]
    void SetUp() override
    {
        BenchBuilder builder;
        builder.host().device(0, 1);
        InstallEnumerated(builder);
    }
};

TEST_F(CapabilityWalk, FindsEachCapabilityOfALaneAdapterAndNothingElse)
{
    const unsigned char lane = findCapabilityPointer("0 0 0 0 0 0 0", 1, LANE_CAPABILITY);
    const unsigned char port = findCapabilityPointer("0 0 0 0 0 0 0", 1, USB4_PORT_CAPABILITY);
    EXPECT_NE(lane, 0);
    EXPECT_NE(port, 0);
    // Different pointers show that the walk tells the two capabilities apart; 0 is the answer for
    // one that is absent.
    EXPECT_NE(lane, port);
    EXPECT_EQ(findCapabilityPointer("0 0 0 0 0 0 0", 1, VENDOR_SPECIFIC_CAPABILITY), 0);
    // The device router answers the same way behind its link.
    EXPECT_EQ(findCapabilityPointer("0 0 0 0 0 0 1", 1, LANE_CAPABILITY), lane);
}

struct TimingCase
{
    SETUP_TYPE type;
    std::uint64_t before;
    std::uint64_t after;
};

using ExerciserConnectTiming = SetupBenchTest;

TEST_F(ExerciserConnectTiming, OnlyExerciserSetupsWaitLonger)
{
    // 15000 acts as a floor for the EX_ setups: 6500 and 14999 are raised to it, 15000 and 20000
    // stay. The AN_ setups keep even 100.
    const TimingCase cases[] = {
        {EX_HOST_DFP1, 6500, 15000}, {EX_HUB_DFP1, 14999, 15000}, {EX_HOST_DFP1, 15000, 15000},
        {EX_HOST_DFP1, 20000, 20000}, {AN_HOST_DFP1, 6500, 6500},  {AN_DEV_UFP1, 100, 100},
    };
    // The loop uses EXPECT, not ASSERT, so a failed case still reaches the line that restores this
    // value.
    const std::uint64_t saved = ConnectionManager::TRANSITION_TO_CL0;
    for (const TimingCase& c : cases) {
        ConnectionManager::TRANSITION_TO_CL0 = c.before;
        SetExerciserConnectTiming(c.type);
        EXPECT_EQ(ConnectionManager::TRANSITION_TO_CL0, c.after) << c.type << " from " << c.before;
    }
    ConnectionManager::TRANSITION_TO_CL0 = saved;
    // Only the two raised cases log the line; an exerciser setup already at 15000 or above adds
    // none.
    EXPECT_EQ(Count("Using 15000ms CL0 transition timer for exerciser."), 2u);
}

} // namespace

namespace {

class PortSearch : public SetupBenchTest
{
protected:
    //   [Host]
    //     3 |   (adapter 1 has nothing)
    //   [Device]
    void SetUp() override
    {
        BenchBuilder builder;
        builder.host().device(0, 3);
        InstallEnumerated(builder);
    }
};

TEST_F(PortSearch, TheFirstConnectedPortIsFoundAtOnce)
{
    EXPECT_EQ(getConnectedRouterPortWithTimer("0 0 0 0 0 0 0", false, 1000), 3);
    EXPECT_TRUE(Logged("Connected Router Port Number: 3"));
}

TEST_F(PortSearch, NoPortWithinTheLimitCountsOnlyThePauses)
{
    // The device behind 3 is the only router; adapter 1 of the device has nothing below it.
    const auto before = m_clock.now();
    // 255 stands for no port found. With 100 ms pauses, 200 ms is still under the limit of 250, so
    // a third pause follows and the clock moves at least 300 ms.
    EXPECT_EQ(getConnectedRouterPortWithTimer("0 0 0 0 0 0 3", false, 250), 255);
    EXPECT_GE(m_clock.now() - before, std::chrono::milliseconds(300)) << "three pauses of 100 ms";
    EXPECT_TRUE(Logged("No active ports on 0 0 0 0 0 0 3 found. All lane adapters are in the CLd or Disabled state."));
    // Cleared so that the last check sees only the search with limit 0.
    ClearLines();
    EXPECT_EQ(getConnectedRouterPortWithTimer("0 0 0 0 0 0 0", false, 0), 255) << "a limit below 1 searches not at all";
    EXPECT_FALSE(Logged("Connected Router Port Number"));
}

TEST_F(PortSearch, TheHostInterfaceRestartsWithTheHalUp)
{
    testInit(0);
    // The same search and answer as on a fresh bench, so the restart must leave both the HAL and
    // the topology usable.
    EXPECT_EQ(getConnectedRouterPortWithTimer("0 0 0 0 0 0 0", false, 1000), 3) << "the HAL works after the restart";
}

} // namespace
