// TD 4.005 in the test process, without an analyzer (usage 3): the sideband
// checks of each link mode on a conforming port, each sideband fault failing
// the check that looks for it, and the link-mode lists the test builds.
//
//   [Host]          AN_HOST_DFP1: the host's port 1 is the port under test
//     1 |  Gen 3 x2
//   [Device]        the link partner
#include "AccessBench.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"
#include "fabrictests/logical/LogicalLayerTests.h"

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kLaneInitNoAnalyzer = 3;
constexpr std::uint64_t kSymmetricLinks = 0;
constexpr std::uint64_t kAsymmetricLinks = 1;

class LaneInitializationTest : public AccessBenchTest
{
protected:
    // TD 4.003 first, as the suite runs it, when `afterWrites`.
    bool Run(const char* fault = nullptr, std::uint64_t asymmetric = kSymmetricLinks, bool afterWrites = false)
    {
        // A product without TBT3-compatible speeds, as the VIF-less test expects.
        fabric::RouterSpec host;
        host.version = 2;
        host.tbt3NotSupported = true;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withUsb3(6).device(0, 1).version(2);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        if (afterWrites)
            TD_4_003_SBRegisterWriteErrorTest(nullptr, 0, AN_HOST_DFP1, kLaneInitNoAnalyzer);
        ClearLog();
        return TD_4_5_LaneInitializationPhaseTest(nullptr, 0, AN_HOST_DFP1, kLaneInitNoAnalyzer, asymmetric);
    }
};

// The checks of a conforming port that pass on this bench; the Gen 2/3 TxFFE register and the
// lane 1 unplug of bonding are judged where their models are.
TEST_F(LaneInitializationTest, AConformingPortPassesItsSidebandRegisterChecks)
{
    Run(nullptr, kSymmetricLinks, true);
    EXPECT_TRUE(Logged("Test Iteration:  G2x2\n"));
    EXPECT_TRUE(Logged("Test Iteration:  G2x2RSFEC\n"));
    for (const char* line : {"Verified that Sideband Vendor ID Low field matches Router Configuration Space",
                             "Verified that Sideband Product ID High field matches Router Configuration Space",
                             "Verified that Sideband Metadata is 0x00000000.", "Verified that Enabling Decision (Lane 1) is 1b.",
                             "Verified that USB4 Sideband Channel Support is 1b.",
                             "Verified that RS-FEC Request (Gen 2) is equal to RS-FEC Enabled _Gen 2_ _RE2_",
                             "Verified that Sideband Data offset 60 is 0x00000000.",
                             "Verified that Lane 1 Adapter state is CL0.",
                             "Verified that PUT sent a Hot Plug Event Packet for the Lane 1 Adapter in the DFP."})
        EXPECT_TRUE(Logged(line)) << line;
    for (const char* requirement : {"USB4: 4.1.1.3.3.6", "USB4: 4.1.1.3.3.8", "USB4: 4.1.1.3.3.21", "USB4: 4.1.1.3.3.24"})
        EXPECT_FALSE(Logged(requirement)) << requirement;
}

TEST_F(LaneInitializationTest, EachFaultFailsTheCheckThatLooksForIt)
{
    struct Case
    {
        const char* fault;
        const char* line;
        const char* requirement;
    };
    const Case cases[] = {
        {"router.sideband.vendor_id_mismatch", "does not match Configuration Space Vendor ID Low Byte",
         "USB4: 4.1.1.3.3.8"},
        {"router.sideband.registers_kept", "Sideband Metadata is not equal to 0x00000000 (0x00FFFFFF).",
         "USB4: 4.1.1.3.3.6"},
        {"router.link.rs_fec_not_negotiated", "is not the equal to RS-FEC Enabled _Gen 2_ _RE2_", "USB4: 4.1.1.3.3.21"},
        {"router.bonding.no_lane1_unplug", "PUT did not send a Hot Unplug Event Packet for the Lane 1 Adapter in the DFP.",
         "USB4: 4.2.2.2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_FALSE(Run(c.fault, kSymmetricLinks, true));
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
    }
}

TEST_F(LaneInitializationTest, AsymmetricLinksBelowGen4AreSkippedWithoutTouchingTheSetUp)
{
    EXPECT_TRUE(Run(nullptr, kAsymmetricLinks));
    EXPECT_TRUE(Logged("Skipping Asymmetric link testing, as UUT does not support Asymmetric links."));
    EXPECT_FALSE(Logged("Test Iteration"));
}

} // namespace
