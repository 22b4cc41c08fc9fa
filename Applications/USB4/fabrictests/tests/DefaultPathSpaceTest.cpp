// TD 8.005 and TD 8.006 in the test process, without an analyzer (usage 3):
// which adapters and HopIDs they read, and the planted fault that leaves paths
// valid at reset beside a conforming router.
//
//   [Host]        AN_HOST_DFP1: the router under test (TD 8.006's host interface adapter)
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test (TD 8.005)
//     3 |
//   [Device]      compliance device
#include "AccessBench.h"

#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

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
