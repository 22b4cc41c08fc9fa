// TD 12.010 in the test process when a maximum HopID leaves no path from HopID 8 on: the product's
// own lane adapter fails the test by its name and limit, the compliance device's ends the test;
// neither sets up a path nor sends anything.
//
//   [Host]  UUT, host interface, lane adapters as drawn
//     1 |
//   [Compliance device 0 0 0 0 0 0 1]  lane adapters as drawn
#include "TestsBench.h"

#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/setup/SetupTypes.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

using namespace analyzerbench;

namespace {

class MultiPathLimits : public TestsOnPollingBench
{
protected:
    // Max Input and Max Output HopID of the host's and the compliance device's lane adapters.
    void LimitedBench(unsigned hostInput, unsigned hostOutput, unsigned deviceInput, unsigned deviceOutput)
    {
        BenchBuilder builder;
        builder.host().version(2).laneHopIds(hostInput, hostOutput);
        builder.device(0, 1).version(2).laneHopIds(deviceInput, deviceOutput);
        Bench(kGen3Unit, AnalyzerComputer(), std::move(builder));
        CAppState::Log()->BeginFunction();
    }
    void ExpectNoPath()
    {
        EXPECT_FALSE(Logged("Running test with a maximum of")) << "no path count";
        EXPECT_FALSE(Logged("Initiating 300 loopback Transfers on all paths..."));
        EXPECT_FALSE(Logged("Verified that Number of Packets Sent is equal"));
        EXPECT_FALSE(Logged("Verified that Data Sent is the same"));
    }
};

TEST_F(MultiPathLimits, AProductLaneAdapterWithoutHopId8FailsTheTestByName)
{
    struct Case
    {
        unsigned input;
        unsigned output;
        const char* line;
    };
    // 7 left no path; 3 made the path count wrap past the adapter's limit.
    const Case cases[] = {
        {7, 31, "UUT Adapter 1 has a Max Input HopID of 7: no loopback path can use HopID 8 or above."},
        {31, 3, "UUT Adapter 1 has a Max Output HopID of 3: no loopback path can use HopID 8 or above."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LimitedBench(c.input, c.output, 31, 31);
        EXPECT_FALSE(TD_12_010_MultiPathTest(AN_HOST_DFP1));
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR) << Failures();
        for (const char* requirement : {"(USB4: 12.1.2)", "(USB4: 12.3.1)", "(USB4: 12.4.1)"})
            EXPECT_TRUE(Logged(requirement)) << requirement;
        EXPECT_FALSE(Logged("Test aborted due to error.")) << "a failure of the product, not an abort";
        ExpectNoPath();
    }
}

TEST_F(MultiPathLimits, AComplianceDeviceWithoutHopId8EndsTheTest)
{
    LimitedBench(31, 31, 31, 7);
    EXPECT_FALSE(TD_12_010_MultiPathTest(AN_HOST_DFP1));
    const auto status = StatusOf("Compliance Device Adapter 1 has a Max Output HopID of 7: no loopback path can use "
                                 "HopID 8 or above.");
    ASSERT_TRUE(status.has_value()) << Failures();
    EXPECT_NE(*status & TEST_STATUS_ABORT, 0u);
    EXPECT_FALSE(Logged("(USB4: 12.1.2)")) << "the product is not to blame";
    ExpectNoPath();
}

TEST_F(MultiPathLimits, HopId8OnBothEndsCarriesOnePath)
{
    LimitedBench(8, 8, 8, 8);
    EXPECT_TRUE(TD_12_010_MultiPathTest(AN_HOST_DFP1)) << Failures();
    EXPECT_TRUE(Logged("Running test with a maximum of 1 Paths..."));
}

} // namespace
