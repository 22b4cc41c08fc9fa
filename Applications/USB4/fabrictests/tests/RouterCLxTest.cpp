// The CLx settings of a router's lane adapter pair.
#include "SetupBench.h"

#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"

using namespace linkfields;
using namespace SetupAdapter;

namespace {

constexpr char kRouterCLxHost[] = "0 0 0 0 0 0 0";
constexpr char kRouterCLxDevice[] = "0 0 0 0 0 0 1";

class RouterCLx : public SetupBenchTest
{
protected:
    //   [Host]
    //     1 |
    //   [Device 1]  with the CLx support given
    void BuildLink(fabric::ClxSupport device = {})
    {
        // Install puts the new link on the bench before the Setup that enumerates it is built. A
        // repeated call is allowed: emplace replaces the Setup of the call before.
        BenchBuilder builder;
        builder.host().withUsb3(6).device(0, 1).clx(device);
        Install(builder);
        m_setup.emplace(AN_HOST_DFP1);
        m_setup->enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                   USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
        // Enumeration logs lines of its own. Dropping them here lets the tests count just what the
        // call under test writes.
        ClearLines();
    }
    // Valid only after BuildLink, since m_setup is empty until then.
    Router& Device() { return m_setup->getRouter(ROLE_DEVICE_COMPLIANT); }
    std::uint32_t Lane(std::uint8_t adapter) { return ReadPort(kRouterCLxDevice, adapter, LaneRegister(kRouterCLxDevice, adapter, LANE_CS_1)); }

    std::optional<::Setup> m_setup;
};

TEST_F(RouterCLx, SupportedAndEnabledStatesAsTheRegistersSay)
{
    // The flags stand for CL0s, CL1 and CL2 in that order. The gap in the middle shows up a
    // swapped or shifted flag.
    BuildLink({true, false, true});
    CLxStates states{};
    EXPECT_EQ(Device().getSupportedCLxStates(1, &states), TEST_STATUS_PASS);
    EXPECT_TRUE(states.cl0s);
    EXPECT_FALSE(states.cl1);
    EXPECT_TRUE(states.cl2);
    EXPECT_EQ(Device().getSupportedCLxStates(1, nullptr), TEST_STATUS_FAIL);
    EXPECT_EQ(Device().getCurrentCLxStates(1, nullptr), TEST_STATUS_FAIL);
    // states still holds CL0s and CL2 as true from the support query, so the three false values
    // below must have been written by this call.
    EXPECT_EQ(Device().getCurrentCLxStates(1, &states), TEST_STATUS_PASS);
    EXPECT_FALSE(states.cl0s || states.cl1 || states.cl2);
}

TEST_F(RouterCLx, SetCLxStatesWritesOneAdapterWithPmSecondary)
{
    BuildLink();
    // CL1 is left out, so the enables read back must be exactly the CL0s and CL2 bits. The last
    // argument asks for PM Secondary in the same call.
    EXPECT_EQ(Device().setCLxStates(1, {true, false, true}, true), TEST_STATUS_PASS);
    EXPECT_EQ(Lane(1) & kClxEnables, kCl0sEnable.mask | kCl2Enable.mask);
    EXPECT_EQ(kPmSecondary.get(Lane(1)), 1u);
    EXPECT_EQ(Lane(2) & kClxEnables, 0u) << "lane 1 untouched";
}

struct SleepCase
{
    const char* name;
    // The arguments are the adapter, enable or disable, and an optional out flag telling whether
    // the state is supported.
    TEST_STATUS (Router::*member)(std::uint8_t, bool, bool*);
    std::uint32_t written;
    std::size_t lines;
};

TEST_F(RouterCLx, EachSleepStateSetsItsEnablesOnBothLanes)
{
    // Asking for CL0s sets the CL1 enable as well, so the first two rows share a mask and differ
    // in the number of lines logged: one for CL0s, two for CL1. CL2 sets all three enables and
    // logs three lines.
    const SleepCase cases[] = {
        {"CL0s", &Router::setCL0sSleepState, kCl0sEnable.mask | kCl1Enable.mask, 1},
        {"CL1", &Router::setCL1SleepState, kCl0sEnable.mask | kCl1Enable.mask, 2},
        {"CL2", &Router::setCL2SleepState, kClxEnables, 3},
    };
    for (const SleepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each row starts from a cleared log, so the line count belongs to a single
        // enabling call.
        BuildLink();
        bool supported = false;
        EXPECT_EQ((Device().*c.member)(1, true, &supported), TEST_STATUS_PASS);
        EXPECT_TRUE(supported);
        // The call names adapter 1 alone, yet adapter 2, the other lane of the pair, must carry
        // the same enables.
        for (std::uint8_t adapter : {1, 2})
            EXPECT_EQ(Lane(adapter) & kClxEnables, c.written) << static_cast<int>(adapter);
        EXPECT_EQ(Count("Setting "), c.lines);
        EXPECT_TRUE(Logged("Setting CL0s Enable on 0 0 0 0 0 0 1 Adapters 1/2."));
        // The out flag may be null. Disabling has to clear the whole mask on both lanes, including
        // enables that came along with the state asked for.
        EXPECT_EQ((Device().*c.member)(1, false, nullptr), TEST_STATUS_PASS);
        for (std::uint8_t adapter : {1, 2})
            EXPECT_EQ(Lane(adapter) & kClxEnables, 0u) << static_cast<int>(adapter);
    }
}

TEST_F(RouterCLx, AnUnsupportedSleepStateWritesAndLogsNothing)
{
    BuildLink({true, true, false});
    // Starts as true so that the false expected below can come only from the call.
    bool supported = true;
    EXPECT_EQ(Device().setCL2SleepState(1, true, &supported), TEST_STATUS_FAIL);
    EXPECT_FALSE(supported);
    EXPECT_FALSE(Logged("CL2 Enable"));
    EXPECT_EQ(Lane(1) & kClxEnables, 0u);
}

TEST_F(RouterCLx, PmSecondaryOnBothLanes)
{
    BuildLink();
    EXPECT_EQ(Device().setPMSecondary(1, true), TEST_STATUS_PASS);
    EXPECT_TRUE(Logged("Setting PM Secondary _PMS_ on 0 0 0 0 0 0 1 Adapters 1/2 to 1."));
    EXPECT_EQ(kPmSecondary.get(Lane(1)), 1u);
    EXPECT_EQ(kPmSecondary.get(Lane(2)), 1u);
}

TEST_F(RouterCLx, HiFiUniDirectionalTimeSyncForCl0sAndBack)
{
    BuildLink();
    // The register has no fixed offset: it is the start of the adapter's TMU capability plus
    // TMU_ADP_CS_6, looked up once the link exists.
    const auto tmu = static_cast<std::uint16_t>(findCapabilityPointer(kRouterCLxDevice, 1, TMU_CAPABILITY) + TMU_ADP_CS_6);
    Device().setHiFiUnidirectionForCL0s(1, true);
    EXPECT_TRUE(Logged("Enabling HiFi Uni-Directional Time Sync Handshakes on 0 0 0 0 0 0 1 Adapter 1 for CL0s Test..."));
    // The bit has inverse sense: 0 means time sync is running, 1 means it is off.
    EXPECT_EQ(kDisableTimeSync.get(ReadPort(kRouterCLxDevice, 1, tmu)), 0u);
    Device().setHiFiUnidirectionForCL0s(1, false);
    EXPECT_EQ(kDisableTimeSync.get(ReadPort(kRouterCLxDevice, 1, tmu)), 1u) << "time sync stays off after disabling";
}

} // namespace
