// The test cycle of the time-synchronisation engine on bench set-ups: each
// set-up type's opening (the routers and ports it creates, in order, its
// initial postings and TMU on its links), each reason to skip a cycle, the
// close and the last clean-up. The topologies are drawn in TimeSyncBench.h.
#include "TimeSyncBench.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include "benchsim/fabric/FabricSpec.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kAdapterTmu = 0x14;
constexpr std::uint32_t kDisableTimeSync = 0x2;

class TimeSyncCycle : public TimeSyncBenchTest
{
protected:
    // Where the first line holding the text stands; the end when none does.
    std::size_t IndexOf(const std::string& text) const
    {
        for (std::size_t i = 0; i < Lines().size(); ++i)
            if (Lines()[i].text.find(text) != std::string::npos)
                return i;
        return Lines().size();
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        const std::string marker = "\nPerforming initial HR Time Posting on ";
        for (const CapturedLine& line : Lines())
            if (line.text.rfind(marker, 0) == 0)
                targets.push_back(line.text.substr(marker.size(), line.text.size() - marker.size() - 3));
        return targets;
    }
    // Time sync runs on the port: its disable bit clear.
    bool TimeSyncOn(const TimeSyncPort& port) const
    {
        return (Peek(port.m_router.m_routeText, false, port.m_adapterNumber, kAdapterTmu + 6) & kDisableTimeSync) == 0;
    }
};

struct PortExpectation
{
    TimeSync::PortType type;
    const char* router;
    std::uint8_t adapter;
};

struct VariantRow
{
    const char* name;
    SETUP_TYPE type;
    std::function<BenchBuilder()> bench;
    std::vector<const char*> routers;
    std::vector<PortExpectation> ports;
    std::vector<std::string> postings;
    SETUP_ROUTER_ROLE underTest;
};

// The hub set-ups of one hop count differ only by the port under test.
VariantRow HubRow(const char* name, SETUP_TYPE type)
{
    if (type == SD_HUB_UFP_TMU_08 || type == SD_HUB_DFP_TMU_09)
        return {name, type, [] { return HubSecondHopBench(); }, {"HOST_GOLDEN", "HUB_UUT", "DEVICE_GOLDEN"},
                {{TimeSync::DFP, "HOST_GOLDEN", 1},
                 {TimeSync::UFP, "HUB_UUT", 1},
                 {TimeSync::DFP2, "HUB_UUT", 3},
                 {TimeSync::UFP2, "DEVICE_GOLDEN", 1}},
                {"HUB_UUT", "DEVICE_GOLDEN"}, ROLE_HUB_UUT};
    return {name, type, HubThirdHopBench, {"HOST_GOLDEN", "DEVICE_GOLDEN", "HUB_UUT", "DEVICE_GOLDEN_2"},
            {{TimeSync::DFP, "HOST_GOLDEN", 1},
             {TimeSync::UFP, "DEVICE_GOLDEN", 1},
             {TimeSync::DFP2, "DEVICE_GOLDEN", 3},
             {TimeSync::UFP2, "HUB_UUT", 1},
             {TimeSync::DFP3, "HUB_UUT", 3},
             {TimeSync::UFP3, "DEVICE_GOLDEN_2", 1}},
            {"DEVICE_GOLDEN", "HUB_UUT", "DEVICE_GOLDEN_2"}, ROLE_HUB_UUT};
}

const std::vector<VariantRow>& Variants()
{
    static const std::vector<VariantRow> rows = {
        {"single endpoint", SD_HOST_DFP_TMU_01, [] { return SingleEndpointBench(); }, {"HOST_UUT", "DEVICE_GOLDEN"},
         {{TimeSync::DFP, "HOST_UUT", 1}, {TimeSync::UFP, "DEVICE_GOLDEN", 1}}, {"DEVICE_GOLDEN"}, ROLE_HOST_UUT},
        {"multiple endpoint", SD_HOST_DFP_TMU_05, MultipleEndpointBench, {"HOST_UUT", "DEVICE_GOLDEN", "DEVICE_GOLDEN_2"},
         {{TimeSync::DFP, "HOST_UUT", 1},
          {TimeSync::UFP, "DEVICE_GOLDEN", 1},
          {TimeSync::DFP2, "HOST_UUT", 3},
          {TimeSync::UFP2, "DEVICE_GOLDEN_2", 1}},
         {"DEVICE_GOLDEN", "DEVICE_GOLDEN_2"}, ROLE_HOST_UUT},
        HubRow("hub 2nd hop UFP", SD_HUB_UFP_TMU_08),
        HubRow("hub 2nd hop DFP", SD_HUB_DFP_TMU_09),
        HubRow("hub 3rd hop UFP", SD_HUB_UFP_TMU_10),
        HubRow("hub 3rd hop DFP", SD_HUB_DFP_TMU_11),
        {"device 2nd hop", SD_DEVICE_UFP_TMU_15, DeviceSecondHopBench, {"HOST_GOLDEN", "DEVICE_UUT"},
         {{TimeSync::DFP, "HOST_GOLDEN", 1}, {TimeSync::UFP, "DEVICE_UUT", 1}}, {"DEVICE_UUT"}, ROLE_DEVICE_UUT},
        {"device 3rd hop", SD_DEVICE_UFP_TMU_16, DeviceThirdHopBench, {"HOST_GOLDEN", "DEVICE_GOLDEN", "DEVICE_UUT"},
         {{TimeSync::DFP, "HOST_GOLDEN", 1},
          {TimeSync::UFP, "DEVICE_GOLDEN", 1},
          {TimeSync::DFP2, "DEVICE_GOLDEN", 3},
          {TimeSync::UFP2, "DEVICE_UUT", 1}},
         {"DEVICE_GOLDEN", "DEVICE_UUT"}, ROLE_DEVICE_UUT},
    };
    return rows;
}

TEST_F(TimeSyncCycle, EachSetupTypeOpensItsRoutersPortsPostingsAndLinks)
{
    for (const VariantRow& row : Variants()) {
        SCOPED_TRACE(row.name);
        TimeSync& engine = Open(row.bench(), row.type);
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        std::vector<std::string> routers;
        for (const auto& router : engine.m_routers)
            routers.emplace_back(router->m_roleName);
        EXPECT_EQ(routers, std::vector<std::string>(row.routers.begin(), row.routers.end()));
        ASSERT_EQ(engine.m_ports.size(), row.ports.size());
        for (std::size_t i = 0; i < row.ports.size(); ++i) {
            const TimeSyncPort& port = *engine.m_ports[i];
            EXPECT_EQ(port.m_portType, row.ports[i].type) << i;
            EXPECT_STREQ(port.m_router.m_roleName, row.ports[i].router) << i;
            EXPECT_EQ(port.m_adapterNumber, row.ports[i].adapter) << i;
            EXPECT_TRUE(TimeSyncOn(port)) << i;
        }
        EXPECT_EQ(Targets(), row.postings);
        EXPECT_EQ(Count("Initial Time Posting succeeded."), row.postings.size());
        EXPECT_TRUE(engine.m_testInitialized);
        EXPECT_EQ(engine.getTSRouter(row.underTest)->m_router->m_role, row.underTest);
        // The cycle's steps in their order.
        EXPECT_LT(IndexOf("Start of TMU Test Initialization"), IndexOf("Performing initial HR Time Posting"));
        EXPECT_LT(IndexOf("Performing initial HR Time Posting"), IndexOf("Start of Set TMU Mode"));
        EXPECT_LT(IndexOf("Start of Set TMU Mode"), IndexOf("Allowing "));
        EXPECT_LT(IndexOf("Allowing "), IndexOf("End of TMU Test Initialization"));
        EXPECT_LT(IndexOf("End of TMU Test Initialization"), IndexOf("Start of TMU Test ------"));

        ClearLines();
        EXPECT_EQ(engine.finishTest(false), 0u);
        EXPECT_FALSE(engine.m_testInitialized);
        for (const auto& port : engine.m_ports)
            EXPECT_FALSE(TimeSyncOn(*port));
        EXPECT_TRUE(Logged("\n----- End of TMU Test ------\n\n"));
        const std::uint64_t mark = Mark();
        EXPECT_EQ(engine.cleanUpTest("TD 7.000"), 0u);
        EXPECT_TRUE(WritesSince(mark).empty()) << "a closed cycle is not disabled again";
    }
}

TEST_F(TimeSyncCycle, ACleanUpDisablesACycleLeftOpen)
{
    BenchBuilder builder = SingleEndpointBench();
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::UNI_HIFI);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    EXPECT_TRUE(TimeSyncOn(*engine.getTSPort(TimeSync::UFP)));
    EXPECT_EQ(engine.cleanUpTest("TD 7.000"), 0u);
    EXPECT_FALSE(TimeSyncOn(*engine.getTSPort(TimeSync::UFP)));
    EXPECT_FALSE(TimeSyncOn(*engine.getTSPort(TimeSync::DFP)));
}

struct SkipRow
{
    const char* name;
    std::function<BenchBuilder()> bench;
    SETUP_TYPE type;
    TimeSync::TMUMode mode;
    std::optional<TimeSync::TestConfiguration> configuration;
    std::optional<RouterUSB4Version> required;
    const char* line;
    TEST_STATUS status;
};

const std::vector<SkipRow>& Skips()
{
    using SA = SetupAdapter::TargetLinkSpeed;
    static const std::vector<SkipRow> rows = {
        {"a speed the port under test lacks", [] { return SingleEndpointBench(); }, SD_HOST_DFP_TMU_01,
         TimeSync::ENHANCED_UNI_HIFI,
         TimeSync::TestConfiguration{SA::TARGET_SPEED_GEN4, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_DISABLED},
         std::nullopt, "\nTest configuration does not support Gen 4 x2 links. Will skip this test cycle.\n", 0},
        {"Max Gen whenever there are ports", [] { return SingleEndpointBench(); }, SD_HOST_DFP_TMU_01,
         TimeSync::ENHANCED_UNI_HIFI,
         TimeSync::TestConfiguration{SA::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_DISABLED},
         std::nullopt, "\nTest configuration does not support Max Gen x2 links. Will skip this test cycle.\n", 0},
        {"the router under test below the version", [] { return SingleEndpointBench(1, 2); }, SD_HOST_DFP_TMU_01,
         TimeSync::BI_HIFI, std::nullopt, RouterUSB4Version{2, 0},
         "\nTest requires all USB4 Routers to have USB4 Version 2.0 or higher. Will skip this test cycle.\n", 0},
        {"a reference router below the version", [] { return SingleEndpointBench(2, 1); }, SD_HOST_DFP_TMU_01,
         TimeSync::BI_HIFI, std::nullopt, RouterUSB4Version{2, 0},
         "\nTest requires all USB4 Routers to have USB4 Version 2.0 or higher. Will skip this test cycle.\n",
         TEST_STATUS_ABORT},
        {"CLx enabled in a bi-directional HiFi test", [] { return SingleEndpointBench(); }, SD_HOST_DFP_TMU_01,
         TimeSync::BI_HIFI,
         TimeSync::TestConfiguration{SA::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_ENABLED},
         std::nullopt, "\nSkipping CLx Enabled iteration for V1 HiFi Bi-directional test...", 0},
        {"a compliance port without CLx",
         [] {
             BenchBuilder builder = SingleEndpointBench();
             builder.clx({false, false, true});
             return builder;
         },
         SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI,
         TimeSync::TestConfiguration{SA::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_ENABLED},
         std::nullopt, "\nCLx states are not supported on the link. Will skip this test cycle.\n", TEST_STATUS_ABORT},
        {"the port under test without CLx",
         [] {
             BenchBuilder builder;
             builder.host().version(2).clx({false, false, false}).device(0, 1).version(2);
             return builder;
         },
         SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI,
         TimeSync::TestConfiguration{SA::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, TimeSync::CLX_ENABLED},
         std::nullopt, "\nCLx states are not supported on the link. Will skip this test cycle.\n", 0},
        {"a device under test without time sync",
         [] {
             BenchBuilder builder = DeviceSecondHopBench();
             builder.tmu({true, false});
             return builder;
         },
         SD_DEVICE_UFP_TMU_15, TimeSync::BI_HIFI, std::nullopt, std::nullopt,
         "TSNS bit is set - Time Sync is not supported by DEVICE_UUT, exiting test...\n", 0},
    };
    return rows;
}

TEST_F(TimeSyncCycle, ACycleThatCannotRunIsSkipped)
{
    for (const SkipRow& row : Skips()) {
        SCOPED_TRACE(row.name);
        std::optional<TimeSync::TestConfiguration> configuration = row.configuration;
        std::optional<RouterUSB4Version> required = row.required;
        TimeSync& engine = Open(row.bench(), row.type, row.mode, TimeSync::KEEP_TMU_MODE, TimeSync::UNIFORM,
                                required ? &*required : nullptr);
        EXPECT_EQ(engine.initTest(0, 1, configuration ? &*configuration : nullptr), TEST_STATUS_WARNING);
        EXPECT_EQ(StatusOf(row.line), row.status);
        EXPECT_FALSE(Logged("Start of TMU Test ------"));
        EXPECT_EQ(engine.finishTest(false), 0u);
    }
}

TEST_F(TimeSyncCycle, ConfigurationsAreAnnouncedWithTheirNames)
{
    BenchBuilder builder = SingleEndpointBench();
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::ENHANCED_UNI_HIFI);
    TimeSync::TestConfiguration configurations[] = {
        {SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X1, TimeSync::CLX_ENABLED},
        {SetupAdapter::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, static_cast<TimeSync::CLxStatesMode>(9)},
    };
    EXPECT_EQ(engine.initTest(0, 2, &configurations[0]), 0u);
    EXPECT_TRUE(Logged("  Initializing TimeSync test (1/2) with the following configuration:"));
    EXPECT_TRUE(Logged("     Link Speed: Gen 3"));
    EXPECT_TRUE(Logged("     Link Width: x1"));
    EXPECT_TRUE(Logged("     CLx States: Enabled"));
    EXPECT_EQ(engine.finishTest(true), 0u);
    ClearLines();
    EXPECT_THROW(engine.initTest(1, 2, &configurations[1]), std::exception) << "CLx value 9 is no mode";
    EXPECT_TRUE(Logged("     CLx States: "));
    EXPECT_EQ(engine.m_names.m_clxStatesNames.count(9), 1u) << "the look-up added the key";
}

TEST_F(TimeSyncCycle, ASetupWithoutAVariantOrWithTooFewAdaptersIsRefused)
{
    TimeSync& unknown = Open(SingleEndpointBench(), AN_HOST_DFP1);
    EXPECT_EQ(ThrownText([&] { unknown.initTest(0, 0, nullptr); }), "\nRouter with Host role is not found in the setup");

    // The set-up as the model has it expects one device on the host, so enumeration is content;
    // the variant then takes a second active downstream adapter that is not there.
    TimeSync multiple(SD_HOST_DFP_TMU_05, TimeSync::BI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE,
                      TimeSync::UNIFORM, nullptr);
    multiple.m_setup.getRouter(ROLE_HOST_UUT).m_connectedRouters.pop_back();
    EXPECT_EQ(ThrownText([&] { multiple.initTest(0, 0, nullptr); }),
              "The multiple endpoint variant needs 2 active downstream adapters on the Host router, but it has 1.");
}

} // namespace
