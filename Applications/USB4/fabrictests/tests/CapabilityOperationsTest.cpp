// TD 8.016 in the test process on set-up 1, the exerciser playing the device router, for version 1
// routers under test that lack one or both capability operations: Part 1 hands over to Part 2 as soon
// as Get Capabilities with index 0 is not supported, and Part 2 judges Set Capabilities against it.
// The clock moves on at every reading, as the operations are polled. The suite runs through benchcmd
// are rows of the expectations list.
//
//   [Host]    version 1, the router under test, without the operations the row names; USB3 down 6
//     1 |  Gen 3 x2
//   [Device]  the exerciser
#include "TestsBench.h"

#include "fabrictests/routerops/RouterOpsTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <string>
#include <vector>

using namespace analyzerbench;

namespace {

using fabric::regs::RouterOpcode;

constexpr std::uint64_t kCapabilityComponent = 1;

class CapabilityOperationsOnBench : public TestsOnPollingBench
{
protected:
    bool Run(std::vector<RouterOpcode> unsupported)
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = {1};
        fabric::RouterSpec host;
        host.version = 1;
        host.unsupportedOperations = std::move(unsupported);
        fabric::RouterSpec exerciser;
        exerciser.version = 1;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withUsb3(6).device(0, 1, exerciser);
        Bench(kGen3Unit, setup, std::move(builder));
        CAppState::Log()->InitTestSuite();
        return TD_8_016_GetSetCapabilitiesOperationTest(nullptr, kCapabilityComponent, EX_HOST_DFP1);
    }
};

TEST_F(CapabilityOperationsOnBench, WithoutGetCapabilitiesPart1HandsOverToPart2)
{
    struct Row
    {
        const char* name;
        std::vector<RouterOpcode> unsupported;
        bool passes;
        std::vector<const char*> lines;
        std::vector<const char*> requirements;
    };
    const Row rows[] = {
        {"neither operation: no failure",
         {RouterOpcode::GetCapabilities, RouterOpcode::SetCapabilities},
         true,
         {"Ending Part 1, going to Part 2...",
          "Set Capabilities Operation is NOT supported while Get Capabilities Operation is NOT supported",
          "Get Capabilities and Set Capabilities Operations are NOT supported, ending test..."},
         {}},
        {"Set Capabilities alone: 1586 and 1600",
         {RouterOpcode::GetCapabilities},
         false,
         {"Ending Part 1, going to Part 2...",
          "Set Capabilities Operation is supported while Get Capabilities Operation is NOT supported"},
         {"USB4: 8.3.1.3.2.2", "USB4: 8.3.1.3.3.2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.unsupported), row.passes) << Failures();
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const char* requirement : row.requirements)
            EXPECT_EQ(StatusOf(requirement), TEST_STATUS_FAIL) << requirement;
        EXPECT_FALSE(Logged("Initiating GET_CAPABILITIES Operation with Capability Index = 1..."))
            << "index 1 is not read";
        EXPECT_FALSE(Logged("USB4: 8.3.1.3.2.4"));
        EXPECT_FALSE(Logged("Capability Supported is 0, ending test..."));
        EXPECT_FALSE(Logged("Starting exerciser ...")) << "Part 2 ends the test before the exerciser";
    }
}

} // namespace
