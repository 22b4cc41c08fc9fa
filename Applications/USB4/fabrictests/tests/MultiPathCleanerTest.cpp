// The multi-path test's guard on the bench: it tears down exactly the paths
// still set up (here three, as when the fourth set-up throws), in increasing
// order, and nothing when none is left.
//
//   [Host] HI 5
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
#include "PathBench.h"

#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "groundwork/UserAbort.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned char kMultiHostInterface = 5;

class MultiPathCleaner : public PathBenchTest
{
protected:
    CTestCleanerMultipleHostInterfacePaths Guard(std::uint16_t count) const
    {
        CTestCleanerMultipleHostInterfacePaths guard;
        guard.m_count = count;
        guard.m_setupType = AN_HOST_DFP1;
        guard.m_rutRoute = CSafeString(kHostText);
        guard.m_partnerRoute = CSafeString(kRutText);
        guard.m_laneAdapter = 1;
        guard.m_hostInterfaceAdapter = kMultiHostInterface;
        return guard;
    }
};

TEST_F(MultiPathCleaner, TearsDownThePathsStillSetUpInIncreasingOrder)
{
    InitOn(HubBench());
    for (std::uint16_t k = 1; k <= 3; ++k)
        setupHostInterfaceLoopBackPath(CSafeString(kHostText), CSafeString(kRutText), 1, kMultiHostInterface, AN_HOST_DFP1,
                                       FLOW_CONTROL_DEDICATED, static_cast<std::uint16_t>(k + 7), k, k,
                                       COMPUTE_TEST_CREDITS, false, false, 0, LEAVE_RINGS);
    ClearLines();
    {
        // The fourth set-up threw: three paths are set up.
        const CTestCleanerMultipleHostInterfacePaths guard = Guard(3);
    }
    std::vector<std::string> rings;
    for (const PathBenchLine& line : Lines())
        if (line.text.rfind("Tearing down Host Interface loopback path on Ring", 0) == 0)
            rings.push_back(line.text);
    EXPECT_EQ(rings, (std::vector<std::string>{"Tearing down Host Interface loopback path on Ring 1...",
                                               "Tearing down Host Interface loopback path on Ring 2...",
                                               "Tearing down Host Interface loopback path on Ring 3..."}));
    EXPECT_FALSE(Logged("Failed to teardown Host Interface Loopback Paths at end of test."));
    EXPECT_FALSE(ZelUserAbort::IsPaused());
}

TEST_F(MultiPathCleaner, WithNoPathLeftItDoesNothing)
{
    InitOn(HubBench());
    ClearLines();
    {
        const CTestCleanerMultipleHostInterfacePaths guard = Guard(0);
    }
    EXPECT_TRUE(Lines().empty());
}

} // namespace
