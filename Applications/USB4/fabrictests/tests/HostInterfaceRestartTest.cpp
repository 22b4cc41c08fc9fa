// The capability walk and the exerciser's CL0 wait.
#include "SetupBench.h"

#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/cm/ConnectionManager.h"

namespace {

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
        Install(builder);
    }
};

TEST_F(CapabilityWalk, FindsEachCapabilityOfALaneAdapterAndNothingElse)
{
    const unsigned char lane = findCapabilityPointer("0 0 0 0 0 0 0", 1, LANE_CAPABILITY);
    const unsigned char port = findCapabilityPointer("0 0 0 0 0 0 0", 1, USB4_PORT_CAPABILITY);
    EXPECT_NE(lane, 0);
    EXPECT_NE(port, 0);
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
    const TimingCase cases[] = {
        {EX_HOST_DFP1, 6500, 15000}, {EX_HUB_DFP1, 14999, 15000}, {EX_HOST_DFP1, 15000, 15000},
        {EX_HOST_DFP1, 20000, 20000}, {AN_HOST_DFP1, 6500, 6500},  {AN_DEV_UFP1, 100, 100},
    };
    const std::uint64_t saved = ConnectionManager::TRANSITION_TO_CL0;
    for (const TimingCase& c : cases) {
        ConnectionManager::TRANSITION_TO_CL0 = c.before;
        SetExerciserConnectTiming(c.type);
        EXPECT_EQ(ConnectionManager::TRANSITION_TO_CL0, c.after) << c.type << " from " << c.before;
    }
    ConnectionManager::TRANSITION_TO_CL0 = saved;
    EXPECT_EQ(Count("Using 15000ms CL0 transition timer for exerciser."), 2u);
}

} // namespace
