// TD 4.017 and TD 4.018 in the test process on the analyzer bench: each
// disconnect of each generation, the defaults after it, the DFP test's
// packets and Hot Unplug; each disconnect fault fails its requirement.
//
//   [Host]          AN_HOST_DFP1 (TD 4.018): the host's port 1 is the port under test
//     1 |           AN_DEV_UFP1 (TD 4.017): the device's upstream port is
//   [Device]
#include "LanesAnalyzer.h"
#include "TestsBench.h"

#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include <string>

namespace {

class SBRXDisconnectTest : public TestsOnBench
{
protected:
    CVendorInfoFile* Product(unsigned maxSpeed) { return Vif(LanesProductVif(maxSpeed)); }
    void Build(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1).version(2);
        if (fault != nullptr)
            builder.fault(fault);
        Bench(analyzerbench::kGen3Unit, LanesAnalyzerComputer(), std::move(builder));
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(SBRXDisconnectTest, TheUfpTestRunsBothDisconnectsForEachGeneration)
{
    Build();
    EXPECT_TRUE(TD_4_017_UFPSBRXDisconnectTest(Product(1), 1, AN_DEV_UFP1)) << Failures();
    for (const char* iteration : {"Gen 2 iteration using Router Hot Unplug Disconnect Event:",
                                  "Gen 2 iteration using DFP Reset Disconnect Event:",
                                  "Gen 3 iteration using Router Hot Unplug Disconnect Event:",
                                  "Gen 3 iteration using DFP Reset Disconnect Event:"})
        EXPECT_EQ(Count(iteration), 1u) << iteration;
    EXPECT_EQ(Count("Verified that Lane Bonding _LB_ is equal to the default value (0)"), 4u);
}

TEST_F(SBRXDisconnectTest, AUfpThatKeepsItsFieldsFailsForEachDisconnect)
{
    Build("router.disconnect.ufp_fields_kept");
    EXPECT_FALSE(TD_4_017_UFPSBRXDisconnectTest(Product(0), 1, AN_DEV_UFP1));
    const std::string line = "Link Credits Allocated is not equal to the default value (Got 2, Expected 0)";
    EXPECT_EQ(Count(line), 2u);
    EXPECT_EQ(StatusOf(line), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("CL2 Enable is not equal to the default value (Got 1, Expected 0)"), TEST_STATUS_ERROR);
    for (const char* requirement : {"USB4: 4.4.5.1.1.2", "USB4: 4.4.5.1.1.3", "USB4: 4.4.5.1.1.4"})
        EXPECT_EQ(StatusOf(requirement), TEST_STATUS_FAIL) << requirement;
}

TEST_F(SBRXDisconnectTest, TheDfpTestSeesPacketsStopHotUnplugAndDefaults)
{
    Build();
    EXPECT_TRUE(TD_4_018_DFPSBRXDisconnectTest(Product(1), 1, AN_HOST_DFP1)) << Failures();
    EXPECT_EQ(Count("All 16 Tunneled Packets were sent before disconnect."), 2u);
    EXPECT_EQ(Count("Verified that PUT stopped sending Transport Layer packets after disconnect."), 2u);
    EXPECT_EQ(Count("Found Hot Unplug Event Packet with UPG = 1b from Adapter 1 on Lane"), 2u);
    EXPECT_EQ(Count("Verified that Target Link Width is equal to the default value (1)"), 2u);
}

TEST_F(SBRXDisconnectTest, EachDfpDisconnectFaultFailsItsRequirement)
{
    struct Case
    {
        const char* fault;
        const char* line;
        const char* requirement;
    };
    const Case cases[] = {
        {"router.disconnect.no_unplug_event", "Did not receive a Hot Unplug Event Packet with UPG = 1b.",
         "USB4: 4.4.5.2.1.3"},
        {"router.disconnect.dfp_fields_kept", "Link Credits Allocated is not equal to the default value (Got 2, Expected 0)",
         "USB4: 4.4.5.2.1.7"},
        {"router.port_reset.no_disconnect",
         "PUT did not stop sending Transport Layer packets after disconnect (Received 16 packets)", "USB4: 4.4.5.2.1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Build(c.fault);
        EXPECT_FALSE(TD_4_018_DFPSBRXDisconnectTest(Product(0), 1, AN_HOST_DFP1));
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
    }
}

} // namespace
