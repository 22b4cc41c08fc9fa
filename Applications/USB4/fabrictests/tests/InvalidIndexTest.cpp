// TD 4.001 in the test process, without an analyzer (usage 3): a conforming
// port passes, and each sideband fault fails the check that looks for it
// with the requirement the test names. The suite runs through benchcmd, with
// the analyzer, are in SuiteRunTest.
//
//   [Host]          AN_HOST_DFP1: the host's port 1 is the port under test; USB3 downstream adapter 6
//     1 |
//   [Device]        (compliance device, the partner whose sideband asks)
#include "AccessBench.h"

#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"

namespace {

constexpr std::uint64_t kInvalidIndexNoAnalyzer = 3;

class InvalidIndexTest : public AccessBenchTest
{
protected:
    bool Run(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1).version(2);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        return TD_4_001_InvalidIndexTest(nullptr, 0, AN_HOST_DFP1, kInvalidIndexNoAnalyzer);
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    TEST_STATUS StatusOf(const std::string& text) const
    {
        const auto entry = Find(text);
        return entry ? entry->status : 0xFFFFFFFF;
    }
};

TEST_F(InvalidIndexTest, AConformingPortPasses)
{
    EXPECT_TRUE(Run());
    EXPECT_EQ(Count("Verified that PUT did not send a Read Response (Got No Response = 1b)."), 2u);
    EXPECT_TRUE(Logged("Verified that the contents of Register 9 match what was read in Step 5"));
    EXPECT_TRUE(Logged("\nTesting Sideband response of 0 0 0 0 0 0 0..."));
    EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT), 0u);
    EXPECT_EQ(std::string(LogicalLayer::LOGICAL_LAYER_SIDEBAND_REC_FILE.get()), "LogicalLayerSideband.rec");
}

TEST_F(InvalidIndexTest, EachSidebandFaultFailsItsRequirement)
{
    struct Case
    {
        const char* fault;
        const char* line;
        const char* requirement;
    };
    const Case cases[] = {
        {"router.sideband.index7_answered", "PUT responsed to bad Sideband Packet (Got No Response = 0b).",
         "USB4: 4.1.1.2.3.2.9"},
        {"router.sideband.pending_stuck", "Sideband Access did not complete successfully. Pending bit is still set.",
         "USB4: 8.2.2.4.11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_FALSE(Run(c.fault));
        EXPECT_EQ(StatusOf(c.line), TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(c.requirement), TEST_STATUS_FAIL);
        // Every check runs whatever the ones before found.
        EXPECT_TRUE(Logged("Contents of Register 9") || Logged("contents of Register 9"));
    }
}

TEST_F(InvalidIndexTest, ASetupWithoutThePartnersLinkAborts)
{
    //   [Host]  alone: the router under test has no connected adapter
    InitOn(BenchBuilder().host());
    EXPECT_FALSE(TD_4_001_InvalidIndexTest(nullptr, 0, AN_HOST_DFP1, kInvalidIndexNoAnalyzer));
    EXPECT_TRUE(StatusesLogged() & TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("Testing Sideband response"));
}

} // namespace
