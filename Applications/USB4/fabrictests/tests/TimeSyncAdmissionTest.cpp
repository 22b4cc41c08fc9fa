// What decides whether a cycle runs and with what: the port under test on
// upstream- and downstream-facing set-ups, look-ups of what a set-up lacks,
// the time one local-time read takes, the test speed the routers, the cable
// of the port under test and the TMU mode allow, and the routers' versions.
#include "TimeSyncBench.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include "benchsim/fabric/FabricSpec.h"

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

class TimeSyncAdmission : public TimeSyncBenchTest
{
};

// A clock that stands still but for one jump at its second reading after it is installed: the
// first reading is where a measurement starts.
class JumpingClock : public ManualClock
{
public:
    JumpingClock(Clock::time_point from, Clock::duration jump) : m_Jump(jump) { advance(from - ManualClock::now()); }
    time_point now() override
    {
        if (++m_Reads == 2)
            advance(m_Jump);
        return ManualClock::now();
    }

private:
    Clock::duration m_Jump;
    int m_Reads = 0;
};

TEST_F(TimeSyncAdmission, TheReadDelayIsASecondLessTheReadInStepsOf100us)
{
    TimeSync& engine = Open(SingleEndpointBench(), SD_HOST_DFP_TMU_01);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    struct Row
    {
        Clock::duration read;
        std::uint32_t delay;
        const char* line;
    };
    const Row rows[] = {
        {149us, 999900, "Allowing 100 microseconds for Quorren to read the Local Time registers."},
        {151us, 999800, "Allowing 200 microseconds for Quorren to read the Local Time registers."},
        {1500ms, 0, "Allowing 1500000 microseconds for Quorren to read the Local Time registers."},
    };
    for (const Row& row : rows) {
        JumpingClock jumping(m_clock.now(), row.read);
        {
            ClockOverride use(jumping);
            engine.setMicrosecondDelayWithRead(*engine.getTSRouter(ROLE_HOST_UUT));
        }
        m_clock.advance(jumping.now() - m_clock.now());
        EXPECT_EQ(engine.m_localTimeReadDelay, row.delay) << row.line;
        EXPECT_TRUE(Logged(row.line));
    }
}

TEST_F(TimeSyncAdmission, ThePortUnderTestAndLookUpsOfWhatASetupLacks)
{
    struct Row
    {
        const char* name;
        std::function<BenchBuilder()> bench;
        SETUP_TYPE type;
        std::vector<std::pair<TimeSync::PortType, bool>> ports;
    };
    const Row rows[] = {
        {"host DFP", [] { return SingleEndpointBench(); }, SD_HOST_DFP_TMU_01, {{TimeSync::DFP, true}, {TimeSync::UFP, false}}},
        {"device UFP", DeviceSecondHopBench, SD_DEVICE_UFP_TMU_15, {{TimeSync::DFP, false}, {TimeSync::UFP, true}}},
        {"hub DFP", [] { return HubSecondHopBench(); }, SD_HUB_DFP_TMU_09,
         {{TimeSync::DFP, false}, {TimeSync::UFP, false}, {TimeSync::DFP2, true}, {TimeSync::UFP2, false}}},
        {"hub UFP", [] { return HubSecondHopBench(); }, SD_HUB_UFP_TMU_08,
         {{TimeSync::DFP, false}, {TimeSync::UFP, true}, {TimeSync::DFP2, false}, {TimeSync::UFP2, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Open(row.bench(), row.type);
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        for (const auto& [type, underTest] : row.ports)
            EXPECT_EQ(engine.isPortPUT(*engine.getTSPort(type)), underTest) << int(type);
    }
    EXPECT_EQ(ThrownText([&] { m_engine->getTSRouter(ROLE_DEVICE_COMPLIANT_2); }),
              "\nRouter with Device role is not found in the setup");
    EXPECT_EQ(ThrownText([&] { m_engine->getTSPort(TimeSync::DFP3); }), "\nPort with portType 2 is not found in the setup");
    EXPECT_TRUE(m_engine->isRouterRUT(*m_engine->getTSRouter(ROLE_HUB_UUT)));
    EXPECT_FALSE(m_engine->isRouterRUT(*m_engine->getTSRouter(ROLE_HOST_COMPLIANT)));
}

fabric::RouterSpec VersionTwo()
{
    fabric::RouterSpec spec;
    spec.version = 2;
    return spec;
}

fabric::LinkSpec Link(unsigned generation, unsigned cable = 0)
{
    fabric::LinkSpec link;
    link.generation = generation;
    link.cable.generation = cable;
    return link;
}

struct SpeedRow
{
    const char* name;
    TimeSync::TMUMode mode;
    fabric::LinkSpec link;
    SetupAdapter::TargetLinkSpeed speed;
    const char* warning; // null: none
    TEST_STATUS linkSkipStatus;
};

const SpeedRow kSpeeds[] = {
    {"bi-directional HiFi holds Gen 4 routers at Gen 3", TimeSync::BI_HIFI, Link(4), SetupAdapter::TARGET_SPEED_GEN3,
     nullptr, TEST_STATUS_ABORT},
    {"enhanced uni-directional runs them at Gen 4", TimeSync::ENHANCED_UNI_HIFI, Link(4),
     SetupAdapter::TARGET_SPEED_GEN4, nullptr, 0},
    {"the cable of the port under test limits it", TimeSync::ENHANCED_UNI_HIFI, Link(4, 3),
     SetupAdapter::TARGET_SPEED_GEN3,
     "Test is configured to run at the max supported UUT speed for current TMU Mode. UUT can run at Gen 4 speed, but "
     "analyzer is limited to Gen 3.",
     TEST_STATUS_ABORT},
    {"Gen 2 routers", TimeSync::BI_HIFI, Link(2), SetupAdapter::TARGET_SPEED_GEN2, nullptr, 0},
};

TEST_F(TimeSyncAdmission, TheTestSpeed)
{
    for (const SpeedRow& row : kSpeeds) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, VersionTwo(), row.link);
        TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, row.mode);
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        ClearLines();
        engine.m_linkSkipStatus = TEST_STATUS_ABORT;
        EXPECT_EQ(engine.getTestSpeed(), row.speed);
        EXPECT_EQ(engine.m_linkSkipStatus, row.linkSkipStatus);
        if (row.warning) {
            EXPECT_EQ(StatusOf(row.warning), TEST_STATUS_WARNING);
        } else {
            EXPECT_FALSE(Logged("Test is configured to run"));
        }
    }
}

TEST_F(TimeSyncAdmission, ASpeedOnlyTheCableRefusesIsAnErrorAndAnAbortLevelSkip)
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1, VersionTwo(), Link(4, 3));
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI);
    TimeSync::TestConfiguration gen4{SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2,
                                     TimeSync::CLX_DISABLED};
    EXPECT_EQ(engine.initTest(0, 1, &gen4), TEST_STATUS_WARNING);
    EXPECT_EQ(StatusOf("Test cannot run at Gen 4 speed. Max speed for current configuration is Gen 3."),
              TEST_STATUS_ERROR);
    EXPECT_FALSE(Logged("UUT does not support"));
    EXPECT_EQ(StatusOf("\nTest configuration does not support Gen 4 x2 links. Will skip this test cycle.\n"),
              TEST_STATUS_ABORT);
}

TEST_F(TimeSyncAdmission, APortUnderTestWithoutTheSpeedIsAnInformationSkip)
{
    TimeSync& engine = Open(SingleEndpointBench(), SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI);
    TimeSync::TestConfiguration gen4{SetupAdapter::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2,
                                     TimeSync::CLX_DISABLED};
    EXPECT_EQ(engine.initTest(0, 1, &gen4), TEST_STATUS_WARNING);
    EXPECT_EQ(StatusOf("Test cannot run at Gen 4 speed. Max speed for current configuration is Gen 3."), 0u);
    EXPECT_EQ(StatusOf("UUT does not support Gen 4 x2 links, so this iteration is not applicable."), 0u);
    EXPECT_FALSE(engine.m_linkConfigurationSupported);
}

TEST_F(TimeSyncAdmission, VersionOneRoutersAdjustTheModeWhereTheTestMay)
{
    TimeSync& engine =
        Open(SingleEndpointBench(2, 1), SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI, TimeSync::ADJUST_TMU_MODE);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    EXPECT_EQ(engine.m_tmuMode, TimeSync::BI_HIFI);
    EXPECT_TRUE(Logged("USB4V2 is not supported by UUT, applying USB4V1 compatible TMU Mode."));
    EXPECT_TRUE(Logged(" Changing TMU Mode to: Bi-Directional HiFi"));
    EXPECT_TRUE(Logged("Setting Bi-Directional HiFi mode on DFP and UFP..."));

    ClearLines();
    engine.setTMUModeConfiguration(TimeSync::ENHANCED_UNI_HIFI);
    RouterUSB4Version version{};
    EXPECT_EQ(engine.checkUSB4Version(ROLE_DEVICE_COMPLIANT, &version, false), 0u);
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(engine.m_tmuMode, TimeSync::ENHANCED_UNI_HIFI) << "without adjust it only reads";
    EXPECT_FALSE(Logged("Changing TMU Mode"));
}

// Enumeration refuses a Thunderbolt 3 router's version, so the checks are asked of the set-up's router
// directly, its topology IDs written as enumeration would.
TEST_F(TimeSyncAdmission, AThunderbolt3RouterIsRefusedByVersion)
{
    BenchBuilder builder = SingleEndpointBench();
    builder.tbt3();
    InstallEnumerated(builder);
    RouterUSB4Version required{2, 0};
    TimeSync engine(SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::ADJUST_TMU_MODE,
                    TimeSync::UNIFORM, &required);
    engine.m_setup.getRouter(ROLE_DEVICE_COMPLIANT).m_topologyId = RouteString("0 0 0 0 0 0 1");
    RouterUSB4Version version{9, 9};
    EXPECT_EQ(engine.checkUSB4Version(ROLE_DEVICE_COMPLIANT, &version, true), 0u);
    EXPECT_EQ(version.major, 0);
    EXPECT_FALSE(engine.m_usb4VersionSupported);
    EXPECT_EQ(engine.m_versionSkipStatus, TEST_STATUS_ABORT) << "a reference router";
    EXPECT_EQ(StatusOf("\n0 0 0 0 0 0 1: Found TBT3 Router in Topology. USB4 Ver. 2.0 Routers are required for test."),
              TEST_STATUS_ERROR);
    ClearLines();
    EXPECT_EQ(engine.checkUSB4Version(ROLE_DEVICE_COMPLIANT, nullptr, true), 0u);
    EXPECT_TRUE(Lines().empty()) << "the first failing router ends the checks";

    TimeSync adjusting(SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::ADJUST_TMU_MODE,
                       TimeSync::UNIFORM, nullptr);
    adjusting.m_setup.getRouter(ROLE_DEVICE_COMPLIANT).m_topologyId = RouteString("0 0 0 0 0 0 1");
    adjusting.checkUSB4Version(ROLE_DEVICE_COMPLIANT, nullptr, true);
    EXPECT_FALSE(adjusting.m_usb4VersionSupported);
    EXPECT_EQ(StatusOf("\n0 0 0 0 0 0 1: Found TBT3 Router in Topology. TBT3 Routers are unsupported in TMU tests."),
              TEST_STATUS_ERROR);
}

} // namespace
