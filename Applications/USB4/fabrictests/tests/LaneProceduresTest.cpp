// Lane arithmetic and the speed, width and bonding procedures of one port.
#include "SetupBench.h"

#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"

using namespace linkfields;
using namespace SetupAdapter;

namespace {

// Checks the lane arithmetic on plain containers first, then the port procedures against a bench
// host and device joined by one link. BuildLink installs that bench, enumerates it and clears the
// captured lines, so the fixture tests call it before they read a register or a log line. Results
// are judged from return values, from lane registers read back by route and adapter, and from
// captured lines or exception texts.
constexpr char kHost[] = "0 0 0 0 0 0 0";
constexpr char kLaneProceduresDevice[] = "0 0 0 0 0 0 1";

TEST(LaneArithmetic, OtherLaneAndSamePortOverBothListForms)
{
    const std::vector<std::uint8_t> lanes = {1, 3, 63};
    // The entry for 3 is untested while its neighbours are tested, yet getOtherLane(4, marked)
    // still gives 3: the keys decide which adapters are lane 0, not their test state.
    const std::map<std::uint8_t, EPortTestState> marked = {{1, PORT_TESTED}, {3, PORT_UNTESTED}, {63, PORT_TESTED}};
    EXPECT_TRUE(isLane0(3, lanes));
    EXPECT_FALSE(isLane0(4, marked));
    EXPECT_EQ(getOtherLane(3, lanes), 4);
    EXPECT_EQ(getOtherLane(4, marked), 3);
    EXPECT_TRUE(areLanesSamePort(4, 3, lanes));
    EXPECT_TRUE(areLanesSamePort(2, 2, marked));
    EXPECT_FALSE(areLanesSamePort(5, 3, lanes));
    // 0 is not listed, so it is taken for a second lane and its partner is 0 - 1, which wraps to
    // 255 in eight bits. 63 is listed, so its partner is 63 + 1 = 64. Both results are refused as
    // adapter numbers.
    EXPECT_EQ(ThrownText([&] { getOtherLane(0, lanes); }), "Invalid Adapter Number: Got Other Adapter 255");
    EXPECT_EQ(ThrownText([&] { getOtherLane(63, marked); }), "Invalid Adapter Number: Got Other Adapter 64");
}

class LaneProcedures : public SetupBenchTest
{
protected:
    //   [Host]  version as given
    //     1 |  link and cable as given        3 |  nothing
    //   [Device 1]  version as given
    void BuildLink(unsigned generation, unsigned version, unsigned cableGeneration = 0, const char* fault = nullptr)
    {
        fabric::RouterSpec device;
        device.version = version;
        fabric::LinkSpec link;
        link.generation = generation;
        fabric::CableSpec cable;
        cable.generation = cableGeneration;
        BenchBuilder builder;
        builder.host().version(version).withUsb3(6).device(0, 1, device, link).cable(cable);
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        ::Setup setup(AN_HOST_DFP1);
        // The Setup ends with this method, so the tests go on by route string with the state that
        // enumeration left in the bench.
        setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY,
                                USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
        // Drops the lines of the enumeration, so that later log checks see what the procedure
        // under test wrote.
        ClearLines();
    }
};

TEST_F(LaneProcedures, SupportedAndEnabledSpeedsAndWidths)
{
    BuildLink(3, 1);
    EXPECT_TRUE(isLinkSpeedSupported(kHost, 1, SUPPORTED_SPEED_GEN3));
    EXPECT_FALSE(isLinkSpeedSupported(kHost, 1, SUPPORTED_SPEED_GEN4));
    EXPECT_TRUE(isLinkWidthSupported(kHost, 1, SUPPORTED_WIDTH_X2));
    EXPECT_TRUE(isLinkSpeedEnabled(kLaneProceduresDevice, 1, CURRENT_SPEED_GEN3));
    EXPECT_FALSE(isLinkSpeedEnabled(kLaneProceduresDevice, 1, CURRENT_SPEED_GEN2));
    EXPECT_FALSE(isLaneDisabled(kHost, 2));
    EXPECT_EQ(getMaxLinkSpeedSingleRouter(kHost, 1), TARGET_SPEED_GEN3);
    EXPECT_EQ(getCableSupport(kHost, 1), TARGET_SPEED_GEN3) << "a version 1 router's own lanes";
    // Adapter 255 stands for a port that does not exist. The two procedures word the refusal
    // differently, with the full stop after the route here and before it in the next check, so
    // each text is compared in full.
    EXPECT_EQ(ThrownText([] { isLinkSpeedSupported(kHost, 255, SUPPORTED_SPEED_GEN3); }),
              "Attempted to configure a port that is non-existent or not connected on 0 0 0 0 0 0 0.");
    EXPECT_EQ(ThrownText([] { isLaneDisabled(kHost, 255); }),
              "Attempted to configure a port that is non-existent or not connected. on 0 0 0 0 0 0 0");
}

TEST_F(LaneProcedures, AVersion2RoutersCableSupportIsTheCables)
{
    // A Gen 4 link over a Gen 3 cable makes the two answers differ: the router reports its own Gen
    // 4, the cable query Gen 3.
    BuildLink(4, 2, 3);
    EXPECT_EQ(getMaxLinkSpeedSingleRouter(kHost, 1), TARGET_SPEED_GEN4);
    EXPECT_EQ(getCableSupport(kHost, 1), TARGET_SPEED_GEN3);
}

TEST_F(LaneProcedures, ADisconnectedPortIsConfiguredForOneLane)
{
    BuildLink(3, 1);
    // Nothing is attached to adapter 3, so the effect shows in the host's own lanes: x1 disables
    // adapter 4, the second lane of that port.
    ConfigureDisconnectedPort(kHost, 3, TARGET_SPEED_MAX_GEN, TARGET_WIDTH_X1);
    EXPECT_TRUE(isLaneDisabled(kHost, 4));
    EXPECT_FALSE(isLaneDisabled(kHost, 3));
    // The Max Gen request ends as a Gen 3 target, the fastest this version 1 router supports. The
    // mask cuts the constant to its low four bits before it is compared with the register field.
    EXPECT_EQ(kTargetSpeed.get(ReadPort(kHost, 3, LaneRegister(kHost, 3, LANE_CS_1))), TARGET_SPEED_GEN3 & 0xFu);
    ConfigureDisconnectedPort(kHost, 3, TARGET_SPEED_GEN2, TARGET_WIDTH_X2);
    EXPECT_FALSE(isLaneDisabled(kHost, 4));
    // 2 is not a target width, although it is the current width of an x2 link: the targets are 1
    // for x1 and 3 for x2.
    EXPECT_EQ(ThrownText([] { ConfigureDisconnectedPort(kHost, 3, TARGET_SPEED_GEN2, static_cast<TargetLinkWidth>(2)); }),
              "Internal Error: Invalid Target Link Width: 0x2");
}

TEST_F(LaneProcedures, TheFastestSpeedOfBothPortsAndTheAnalyzer)
{
    BuildLink(4, 2);
    // Both ends Gen 4 capable: only the analyzer holds the link back.
    EXPECT_EQ(getMaxLinkSpeed(kHost, kLaneProceduresDevice, 1, 1, TARGET_SPEED_GEN3), TARGET_SPEED_GEN3);
    EXPECT_EQ(StatusOf("Test requires UUT to run at the max supported speed. UUT supports Gen 4, but Analyzer "
                       "supports Gen 3."),
              TEST_STATUS_ABORT);
    // Without this the abort line of the first call would still be there and fail the check that
    // no such line is logged.
    ClearLines();
    EXPECT_EQ(getMaxLinkSpeed(kHost, kLaneProceduresDevice, 1, 1, TARGET_SPEED_MAX_GEN), TARGET_SPEED_GEN4);
    EXPECT_FALSE(Logged("Test requires UUT"));
    EXPECT_EQ(ThrownText([] { getMaxLinkSpeed(kHost, kLaneProceduresDevice, 1, 255, TARGET_SPEED_MAX_GEN); }),
              "Attempted to configure a UFP port that is non-existent or not connected on 0 0 0 0 0 0 1.");
}

TEST_F(LaneProcedures, VerifyingALinkLogsEachMismatch)
{
    BuildLink(3, 1);
    // Enumeration leaves the link unbonded, so x1 is the matching width here.
    VerifyLinkMode(kLaneProceduresDevice, 1, CURRENT_SPEED_GEN3, CURRENT_WIDTH_X1);
    EXPECT_TRUE(Logged("Link on 0 0 0 0 0 0 1 Adapter 1 is configured to Gen 3 x1"));
    EXPECT_FALSE(Logged("The Current Link"));
    // Both values differ from the link's, and both are reported: a speed mismatch does not end the
    // check before the width.
    VerifyLinkMode(kLaneProceduresDevice, 1, CURRENT_SPEED_GEN2, CURRENT_WIDTH_X2);
    EXPECT_EQ(StatusOf("The Current Link Speed is Gen 3, when Gen 2 was expected."), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("The Current Link Width is x1, when x2 was expected."), TEST_STATUS_FAIL);
}

TEST_F(LaneProcedures, BondingTheRouterUnderTestsLink)
{
    BuildLink(3, 1);
    EXPECT_EQ(bondLanes(AN_HOST_DFP1, kHost), 0);
    EXPECT_TRUE(Logged("Trying to bond lanes for RUT DFP link..."));
    EXPECT_FALSE(Logged("Trying to bond lanes for host DFP link..."));
    // Bonding was asked for at the host, but the width is read at the device, which shows that the
    // far end changed too. 2 is the current width x2.
    EXPECT_EQ(kCurrentWidth.get(ReadPort(kLaneProceduresDevice, 1, LaneRegister(kLaneProceduresDevice, 1, LANE_CS_1))), 2u);
}

TEST_F(LaneProcedures, ABondingThatFailsIsLoggedWithTheLaneStates)
{
    BuildLink(3, 1, 0, "router.bonding.never_enabled");
    EXPECT_FALSE(initiateLaneBonding(kHost, 1));
    // The expected text stops before the state itself, so the test does not depend on which state
    // the lanes are left in.
    EXPECT_EQ(StatusOf("Bonding lanes failed for router 0 0 0 0 0 0 0 port 1, lane 0 state: "), TEST_STATUS_ERROR);
}

} // namespace
