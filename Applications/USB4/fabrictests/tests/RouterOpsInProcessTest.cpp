// Router operation tests in the test process, without an analyzer (usage 3), on what the suite's
// benches do not show: TD 8.021 cannot finish without the trace, and version 1 routers owe no
// completion notification nor allocate buffers per USB4 port. The suite runs through benchcmd are
// rows of the expectations list.
//
//   [Host]          AN_HOST_DFP1: the router under test
//     1 |
//   [Device]        compliance device
#include "AccessBench.h"

#include "fabrictests/routerops/RouterOpsTests.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

constexpr std::uint64_t kRouterOpsNoAnalyzer = 3;

class RouterOpsInProcess : public AccessBenchTest
{
protected:
    void MakeHostUnderTest(unsigned version)
    {
        fabric::RouterSpec host;
        host.version = version;
        host.underTest = true;
        host.adapters = {{6, fabric::regs::AdapterType::PcieDown}, {7, fabric::regs::AdapterType::Usb3Down}};
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(version);
        InitOn(builder);
        ClearLog();
    }
};

TEST_F(RouterOpsInProcess, EnumerateRetimersWithoutAnAnalyzerRunsItsChecksAndEndsAborted)
{
    MakeHostUnderTest(2);
    EXPECT_FALSE(TD_8_021_EnumerateReTimersTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Verified that ENUMERATE_RE-TIMERS Port Operation completed successfully (SB Opcode = 0x0)"));
    EXPECT_TRUE(Logged("Verified that UUT sent a Notification Packet with Event Code = POP_CMPLT with Event Info 01h"));
    EXPECT_TRUE(Logged("Starting Part 2 - Initiated Remotely..."));
    EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT), TEST_STATUS_ABORT);
}

TEST_F(RouterOpsInProcess, Version1RoutersOweNoCompletionNotification)
{
    MakeHostUnderTest(1);
    EXPECT_TRUE(TD_8_019_BlockUnblockSidebandPortTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Verified Result Code indicated Error (Result Code _RC_ = 1)"));
    EXPECT_FALSE(Logged("Verified that UUT sent a Notification Packet with Event Code = ROP_CMPLT with Event Info 00h"));
    ClearLog();
    // One iteration, without a lane adapter: version 1 routers allocate for the router only.
    EXPECT_TRUE(TD_8_017_BufferAllocationRequestTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Running Buffer Allocation Request Test..."));
    EXPECT_TRUE(Logged("Verified baMaxHI was returned by Buffer Allocation Request."));
    EXPECT_FALSE(Logged("Verified that UUT sent a Notification Packet with Event Code = ROP_CMPLT with Event Info 00h"));
}

} // namespace
