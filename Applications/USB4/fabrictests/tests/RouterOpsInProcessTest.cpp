// Router operation tests in the test process, without an analyzer (usage 3), on what the suite's
// benches do not show: TD 8.021 cannot finish without the trace, and version 1 routers owe no
// completion notification nor allocate buffers per USB4 port. The suite runs through benchcmd are
// rows of the expectations list.
//
//   [Host]          AN_HOST_DFP1: the router under test
//     1 |
//   [Device]        compliance device
#include "AccessBench.h"

#include "fabrictests/routerops/OfflineModeAsserts.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

constexpr std::uint64_t kRouterOpsNoAnalyzer = 3;

class RouterOpsInProcess : public AccessBenchTest
{
protected:
    // Host and device get the same version. The host's adapter list has one PCIe and one USB3
    // downstream adapter and no DP IN, which the DP tunneling test below relies on.
    void MakeHostUnderTest(unsigned version)
    {
        fabric::RouterSpec host;
        host.version = version;
        host.underTest = true;
        host.adapters = {{6, fabric::regs::AdapterType::PcieDown}, {7, fabric::regs::AdapterType::Usb3Down}};
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(version);
        InitOn(builder);
        // Bringing up the bench logs lines and statuses of its own. They must be gone before a
        // test reads StatusesLogged or Failed.
        ClearLog();
    }
};

TEST_F(RouterOpsInProcess, EnumerateRetimersWithoutAnAnalyzerRunsItsChecksAndEndsAborted)
{
    MakeHostUnderTest(2);
    // The result is false although no check fails: the run goes through both parts and then ends
    // as aborted.
    EXPECT_FALSE(TD_8_021_EnumerateReTimersTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Verified that ENUMERATE_RE-TIMERS Port Operation completed successfully (SB Opcode = 0x0)"));
    EXPECT_TRUE(Logged("Verified that UUT sent a Notification Packet with Event Code = POP_CMPLT with Event Info 01h"));
    EXPECT_TRUE(Logged("Starting Part 2 - Initiated Remotely..."));
    // Masking both bits and expecting ABORT alone proves two things: the abort was logged and no
    // failure was.
    EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT), TEST_STATUS_ABORT);
}

TEST_F(RouterOpsInProcess, Version1RoutersOweNoCompletionNotification)
{
    MakeHostUnderTest(1);
    EXPECT_TRUE(TD_8_019_BlockUnblockSidebandPortTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Verified Result Code indicated Error (Result Code _RC_ = 1)"));
    // The notification line must be missing altogether, since a version 1 router is not even
    // checked for it. The test still passes.
    EXPECT_FALSE(Logged("Verified that UUT sent a Notification Packet with Event Code = ROP_CMPLT with Event Info 00h"));
    // The same notification text is looked for again after the next test, so the log has to hold
    // that test's lines alone.
    ClearLog();
    // One iteration, without a lane adapter: version 1 routers allocate for the router only.
    EXPECT_TRUE(TD_8_017_BufferAllocationRequestTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("Running Buffer Allocation Request Test..."));
    EXPECT_TRUE(Logged("Verified baMaxHI was returned by Buffer Allocation Request."));
    EXPECT_FALSE(Logged("Verified that UUT sent a Notification Packet with Event Code = ROP_CMPLT with Event Info 00h"));
}

// The requirement is a signed int so that -1 can stand for an empty result, which is right for
// some slots and an error for others; the error text tells the two apart.
struct OfflineAssertCase {
    std::uint8_t subPart;
    unsigned slot;
    int requirement; // -1: none
    const char* error; // what a look-up outside the map logs
};

TEST_F(RouterOpsInProcess, TheOfflineTestsRequirementMapGivesEachSubPartsSlots)
{
    MakeHostUnderTest(2);
    // Sub-parts 1 and 2 have slots 0 to 5. Slots 3 and 5 of sub-part 2 have no requirement, and
    // looking them up is no error. The last three rows step just outside the map: sub-parts 3 and
    // 0, and slot 6.
    const OfflineAssertCase cases[] = {
        {1, 0, 1675, nullptr}, {1, 1, 1676, nullptr}, {1, 2, 1674, nullptr}, {1, 3, 1678, nullptr},
        {1, 4, 1674, nullptr}, {1, 5, 1678, nullptr}, {2, 0, 1675, nullptr}, {2, 1, 1676, nullptr},
        {2, 2, 1679, nullptr}, {2, 3, -1, nullptr},   {2, 4, 1679, nullptr}, {2, 5, -1, nullptr},
        {3, 0, -1, "Unexpected error: Invalid Test Sub-part: 3"},
        {0, 2, -1, "Unexpected error: Invalid Test Sub-part: 0"},
        {1, 6, -1, "Unexpected error: Invalid assert index: 6"},
    };
    for (const OfflineAssertCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-part " << int(c.subPart) << ", slot " << c.slot);
        // Failed() looks at what has been logged, so the error of one row must not carry over to
        // the next.
        ClearLog();
        const std::optional<EUSB4_Assertions> found = routerops::OfflineModeAssert(c.subPart, c.slot);
        if (c.requirement < 0)
            EXPECT_FALSE(found.has_value());
        else
            EXPECT_EQ(found, routerops::Req(static_cast<std::uint32_t>(c.requirement)));
        // An empty result alone does not mean failure: the log must show one exactly when the row
        // names an error text.
        EXPECT_EQ(Failed(), c.error != nullptr);
        if (c.error) {
            EXPECT_TRUE(Logged(c.error));
            EXPECT_TRUE(Logged("test part=" + std::to_string(c.subPart) + ", index = " + std::to_string(c.slot)));
        }
    }
}

TEST_F(RouterOpsInProcess, TheOfflineTestRefusesTheDeviceSetUpAndTheDpTestPassesWithoutDpIn)
{
    MakeHostUnderTest(2);
    // Without a DP IN adapter there is nothing to test, and the test returns true before Part 1
    // starts.
    EXPECT_TRUE(TD_8_013_DPTunnelingOperationsTest(AN_HOST_DFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("UUT does not have a DP IN Adapter.  Exiting test...."));
    EXPECT_FALSE(Logged("Starting Part 1"));
    ClearLog();
    // The bench is unchanged; the device set-up passed as the argument is what leads to the
    // refusal. Here the early exit returns false, unlike the DP test, and comes before data is
    // retrieved from the router.
    EXPECT_FALSE(TD_8_020_RouterOfflineTest(AN_DEV_UFP1, kRouterOpsNoAnalyzer));
    EXPECT_TRUE(Logged("For Host and Hub setups only.  Exiting test...."));
    EXPECT_FALSE(Logged("Retrieve RUT data..."));
}

} // namespace
