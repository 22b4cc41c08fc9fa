// Configuration-layer tests in the test process, without an analyzer (usage 3), on what the
// chapter bench does not show: TD 6.003's end of the router space with the TMU capability last or
// a vendor capability after it, and TD 6.101 on routers of each USB4 version and a Thunderbolt 3
// router. The suite runs through benchcmd are rows of the expectations list.
//
//   [Host]          AN_HOST_DFP1: the host is the router under test (TD 6.003)
//     1 |
//   [Hub]           AN_HUB_UFP2: the router under test (TD 6.101), below the host's adapter 1
//     3 |
//   [Device]        compliance device
#include "AccessBench.h"

#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"

#include <string>

namespace {

constexpr std::uint64_t kNoAnalyzer = 3;

using ConfigurationTestsInProcess = AccessBenchTest;

TEST_F(ConfigurationTestsInProcess, AReadPastTheRouterSpaceEndsAtItsLastCapability)
{
    struct Row
    {
        const char* name;
        bool vendorCapability;
        const char* fault;
        bool passes;
    };
    const Row rows[] = {
        {"TMU only", false, nullptr, true},
        {"a VSEC after the TMU", true, nullptr, true},
        {"TMU only, answered past the end", false, "router.control.reads_past_end", false},
        {"a VSEC, answered past the end", true, "router.control.reads_past_end", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec host;
        host.version = 2;
        if (row.vendorCapability)
            host.vendorCapabilities.push_back({true, 1, 8});
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(2);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        InitOn(builder);
        ClearLog();
        EXPECT_EQ(TD_6_003_ReadWriteErrorsTest(AN_HOST_DFP1, kNoAnalyzer), row.passes);
        EXPECT_TRUE(Logged("Running Test for Router Configuration Space..."));
        if (row.passes) {
            EXPECT_FALSE(Failed());
            EXPECT_TRUE(Logged("Verified Event Packet with Error Code: ERR_ADDR received."));
        } else {
            EXPECT_EQ(StatusOf("Read Response was received (Expected no Read Response)"), TEST_STATUS_ERROR);
            EXPECT_EQ(StatusOf("USB4: 6.4.3.3.9"), TEST_STATUS_FAIL);
        }
    }
}

TEST_F(ConfigurationTestsInProcess, RouterEnumerationFollowsTheRoutersVersion)
{
    struct Row
    {
        const char* name;
        unsigned version; // 0: a Thunderbolt 3 router
        const char* versionLine;
        std::size_t iterations;
        bool passes;
    };
    const Row rows[] = {
        {"version 1", 1, "USB4 Router Version: 20h (USB4 Version = Ver 1.0)", 1, true},
        {"version 2", 2, "USB4 Router Version: 40h (USB4 Version = Ver 2.0)", 2, true},
        {"Thunderbolt 3", 0, "(USB4 Version = N/A)", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder;
        builder.host().version(2).device(0, 1);
        if (row.version == 0)
            builder.tbt3();
        else
            builder.version(row.version);
        builder.device(1, 3).version(2);
        InitOn(builder);
        ClearLog();
        EXPECT_EQ(TD_6_101_RouterEnumerationTest(AN_HUB_UFP2, kNoAnalyzer), row.passes);
        EXPECT_TRUE(Logged(row.versionLine));
        std::size_t iterations = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            iterations += entry.text.find("Running Iteration with the Connection Manager USB4 Version Field") != std::string::npos;
        EXPECT_EQ(iterations, row.iterations);
        if (row.passes) {
            EXPECT_FALSE(Failed());
            EXPECT_TRUE(Logged("Verified USB4 Router Version."));
        } else {
            EXPECT_EQ(StatusOf("USB4 Router Version is invalid."), TEST_STATUS_ERROR);
        }
    }
}

} // namespace
