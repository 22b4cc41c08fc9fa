// The chapter 12 frame on the bench: usage 3 leaves the analyzer alone and
// asks for any link speed; an exception inside an armed loop-back iteration
// tears the path down before the test reports its abort.
//
//   [Host] HI 5
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
#include "PathBench.h"

#include "fabrictests/hostinterface/HostInterfaceFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace hostinterface;

class HostInterfaceFrameOnBench : public PathBenchTest
{
protected:
    std::size_t IndexOf(const std::string& text) const
    {
        const std::vector<PathBenchLine>& lines = Lines();
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const PathBenchLine& line) { return line.text.find(text) != std::string::npos; });
        return static_cast<std::size_t>(found - lines.begin());
    }
};

TEST_F(HostInterfaceFrameOnBench, UsageThreeLeavesTheAnalyzerAlone)
{
    InitOn(HubBench());
    ClearLines();
    {
        HostInterfaceAnalyzer analyzer(USAGE_DIRECT_CONNECT, "TD 12.002");
        EXPECT_FALSE(analyzer.recording());
        EXPECT_EQ(analyzer.linkSpeed(), SetupAdapter::TARGET_SPEED_MAX_GEN) << "0xFFFFFFFF: any speed";
        analyzer.start();
    }
    EXPECT_FALSE(Logged("Starting Analyzer..."));
    EXPECT_TRUE(Lines().empty()) << Lines().front().text;
}

TEST_F(HostInterfaceFrameOnBench, AnExceptionInAnArmedIterationTearsThePathDownFirst)
{
    InitOn(HubBench());
    LoopbackTopology topology;
    topology.rutRoute = CSafeString(kHostText);
    topology.partnerRoute = CSafeString(kRutText);
    topology.lane = 1;
    topology.hostInterface = 5;
    ClearLines();
    const bool passed = RunHostInterfaceTest("TD 12.002 Frame Mode Test", [&] {
        LoopbackPath path(topology, AN_HOST_DFP1, 1, 1);
        path.setUp();
        throw TEST_STATUS_FAIL;
    });
    EXPECT_FALSE(passed);
    const std::size_t tornDown = IndexOf("Tearing down Host Interface loopback path...");
    const std::size_t aborted = IndexOf("Test aborted due to error.");
    ASSERT_LT(tornDown, Lines().size());
    ASSERT_LT(aborted, Lines().size());
    EXPECT_LT(tornDown, aborted);
    EXPECT_FALSE(Logged("Failed to teardown Host Interface Loopback Path at end of test."));
}

} // namespace
