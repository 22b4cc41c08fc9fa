// TD 8.004, TD 8.005 and TD 8.006 in the test process, without an analyzer
// (usage 3): which adapters and HopIDs they read, and the planted faults (paths
// valid at reset, path reads answered badly or not at all) beside a conforming
// router.
//
//   [Host]        AN_HOST_DFP1: the router under test (TD 8.006's host interface adapter)
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test (TD 8.005); DP IN 7
//     3 |
//   [Device]      compliance device
#include "AccessBench.h"

#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kDefaultPathNoAnalyzer = 3;

class DefaultPathSpace : public AccessBenchTest
{
protected:
    void Install(BenchBuilder& builder, const char* fault)
    {
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        ClearLog();
        CAppState::Log()->BeginFunction();
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(DefaultPathSpace, LaneAdaptersAreReadFromHopId8ToTheirMaxInputHopId)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.path.valid_at_reset"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).laneHopIds(8, 8).device(1, 3).version(2);
        Install(builder, fault);
        EXPECT_EQ(TD_8_5_USB4LaneAdapterDefaultPathConfigurationSpaceTest(AN_HUB_UFP2, kDefaultPathNoAnalyzer),
                  fault == nullptr);
        EXPECT_TRUE(Logged("Adapter 1 Max Input Hop ID: 8"));
        EXPECT_EQ(Count("\nVerifying Adapter 1 Path 8 configuration space..."), 1u);
        EXPECT_FALSE(Logged("Verifying Adapter 1 Path 9"));
        EXPECT_FALSE(Logged("Verifying Adapter 2 Path"));
        EXPECT_TRUE(Logged("Skipping Default Path Configuration Space Verification for Lane 1 adapter..."));
        if (fault == nullptr) {
            EXPECT_TRUE(Logged("Verified that the Read Response from the UUT contains 2 DWs of Read Data."));
            EXPECT_TRUE(Logged("Verified that Adapter 1 Path 8 field Valid is 0b."));
        } else {
            EXPECT_EQ(StatusOf("Adapter 1 Path 8: field Valid is 1b (Expected 0b)"), TEST_STATUS_ERROR);
            EXPECT_EQ(StatusOf("USB4: 8.2.4"), TEST_STATUS_FAIL);
        }
    }
}

TEST_F(DefaultPathSpace, HostInterfaceAdaptersAreReadFromHopId1)
{
    BenchBuilder builder = HostAndDevice(2);
    Install(builder, nullptr);
    EXPECT_TRUE(TD_8_6_ProtocolAdapterDefaultPathConfigurationSpaceTest(AN_HOST_DFP1, kDefaultPathNoAnalyzer));
    EXPECT_TRUE(Logged("Adapter Type: Host Interface Adapter"));
    EXPECT_TRUE(Logged("Verified that Adapter 5 Path 1 field Valid is 0b."));
    EXPECT_FALSE(Logged("Verifying Adapter 5 Path 0 "));
    EXPECT_TRUE(Logged("Adapter is a USB4 Lane Adapter. Only the Path Configuration Space in a Protocol Adapter is tested."));
}

// A path read that draws no valid Read Response fails the test with its requirement: a malformed one
// (one dword too many) as much as an error notification.
TEST_F(DefaultPathSpace, APathReadWithoutAValidAnswerFailsItsRequirement)
{
    struct Row
    {
        const char* name;
        std::function<bool()> test;
        const char* fault;
        const char* line;
        const char* requirement;
    };
    const auto td8004 = [] { return TD_8_4_DefaultPath0ConfigurationSpaceTest(AN_HUB_UFP2, kDefaultPathNoAnalyzer); };
    const auto td8005 = [] {
        return TD_8_5_USB4LaneAdapterDefaultPathConfigurationSpaceTest(AN_HUB_UFP2, kDefaultPathNoAnalyzer);
    };
    const auto td8006 = [] {
        return TD_8_6_ProtocolAdapterDefaultPathConfigurationSpaceTest(AN_HUB_UFP2, kDefaultPathNoAnalyzer);
    };
    const Row rows[] = {
        {"TD 8.004, Path 0 answered with 3 dwords", td8004, "router.path.read_size_grows",
         "Adapter 1 Path 0: No valid Read Response received.", "USB4: 8.2.3.1.1"},
        {"TD 8.006, a DP IN path answered with 3 dwords", td8006, "router.path.read_size_grows",
         "Adapter 7 Path 8: No valid Read Response received.", "USB4: 8.2.3.3.2"},
        {"TD 8.005, a lane path answered with 3 dwords", td8005, "router.path.read_size_grows",
         "The Read Response from the UUT contains 3 DWs of Read Data (expected 2 DWs)", "USB4: 8.2.3.2.1"},
        {"TD 8.005, the last lane path missing", td8005, "router.path.space_short",
         "Adapter 1 Path 31: No Read Response received: Got ERR_ADDR", "USB4: 8.2.3.2.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).withDpIn(7).device(1, 3).version(2);
        Install(builder, row.fault);
        EXPECT_FALSE(row.test());
        EXPECT_EQ(StatusOf(row.line), TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(row.requirement), TEST_STATUS_FAIL);
        EXPECT_FALSE(Logged("Verified that UUT sent a Read Response for the Path 0 entry on Adapter 1."));
        EXPECT_FALSE(Logged("Verified that Adapter 7 Path 8 field Valid is 0b."));
    }
}

TEST_F(DefaultPathSpace, Path0CountsByTheAdaptersRole)
{
    struct Row
    {
        const char* name;
        SETUP_TYPE setup;
        bool hub;
        std::vector<const char*> lines;
    };
    const Row rows[] = {
        {"host: its host interface and downstream port", AN_HOST_DFP1, false,
         {"Sending 5 Read Requests and 5 Write Requests to Compliance Device",
          "Adapter 5 does NOT implement Counters Configuration Space.",
          "Verified that Recieved Packets in Adapter 1 Path 0 Counter ID 0 is 10."}},
        {"hub: its upstream and downstream ports", AN_HUB_UFP2, true,
         {"Verified that Recieved Packets in Adapter 1 Path 0 Counter ID 0 is 11.",
          "Verified that Recieved Packets in Adapter 3 Path 0 Counter ID 0 is 10.",
          "Verified that Dropped Packets in Adapter 3 Path 0 Counter ID 0 is 0."}},
        {"device: its upstream port alone", AN_DEV_UFP1, false,
         {"Sending 5 Read Requests and 5 Write Requests to UUT",
          "Verified that Recieved Packets in Adapter 1 Path 0 Counter ID 0 is 11."}},
    };
    for (const Row& row : rows) {
        for (const char* fault : {static_cast<const char*>(nullptr), "router.path0.not_counted"}) {
            SCOPED_TRACE(std::string(row.name) + (fault != nullptr ? ", not counted" : ""));
            BenchBuilder builder;
            builder.host().version(2).device(0, 1).version(2);
            if (row.hub)
                builder.device(1, 3).version(2);
            Install(builder, fault);
            EXPECT_EQ(TD_8_4_DefaultPath0ConfigurationSpaceTest(row.setup, kDefaultPathNoAnalyzer), fault == nullptr);
            for (const char* line : row.lines) {
                EXPECT_EQ(Logged(line), fault == nullptr || std::string(line).find("Recieved") == std::string::npos)
                    << line;
            }
            if (fault != nullptr) {
                EXPECT_EQ(StatusOf("USB4: 8.2.3.1.3"), TEST_STATUS_FAIL);
            }
        }
    }
}

} // namespace
