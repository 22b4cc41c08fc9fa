// TD 8.011 in the test process, without an analyzer (usage 3), on the hub
// set-up: the counter sets of the hub's DFP counted through loopback paths,
// with two counter sets or none, and on a version 1 hub without Part 4.
//
//   [Host]        version 2
//     1 |
//   [Hub]         AN_HUB_UFP2: the router under test; its DFP lane 0 is adapter 3
//     3 |
//   [Device]      compliance device, turns the loopback paths round
#include "AccessBench.h"

#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kCountersNoAnalyzer = 3;
constexpr unsigned kCountersHubDfp = 3;
constexpr std::uint16_t kCountersAdapterCs1 = 1;

class CountersSpace : public AccessBenchTest
{
protected:
    bool Run(unsigned version, const std::function<void(BenchBuilder&)>& refine = {},
             std::vector<fabric::VendorCapabilitySpec> vendorCapabilities = {})
    {
        fabric::RouterSpec hub;
        hub.version = version;
        hub.usb4Ports = 3;
        hub.vendorCapabilities = std::move(vendorCapabilities);
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, hub);
        if (refine)
            refine(builder);
        builder.device(1, 3).version(2);
        InitOnUnenumerated(builder);
        ClearLog();
        CAppState::Log()->BeginFunction();
        return TD_8_11_CountersConfigurationSpaceTest(AN_HUB_UFP2, kCountersNoAnalyzer);
    }
};

TEST_F(CountersSpace, TwoCounterSetsCountPacketsThenBytesThenUnderTheLock)
{
    EXPECT_TRUE(Run(2));
    EXPECT_FALSE(Failed());
    for (const char* line :
         {"Adapter 3: Max Counter Sets = 2.", "Verified default values for Adapter 3, Counter Set 1.",
          "Adapter 1 is upstream facing, skipping Parts 2, 3, and 4...",
          "Adapter 5 is not connected, skipping Parts 2, 3, and 4.",
          "Packets Received Counter for Adapter 3, Counter Set 1 is 0x0000000000000064",
          "Packets Received Counter for Adapter 3, Counter Set 0 is 0x0000000000002710",
          "Verifying Adapter 3, Counter Set 1 after uploading the Received Counter value...",
          "Verified Adapter 3, Counter Set 1 Received and Dropped Packet Counts."})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_FALSE(Logged("Loopback error"));
}

TEST_F(CountersSpace, WithoutCounterSetsNoSetIsDriven)
{
    // Counters supported, no sets; byte counting and its lock as a version 2 lane adapter has them.
    const std::uint32_t cs1 = fabric::model::kLaneCapability | (1u << 19) | (1u << 20) | (1u << 22);
    EXPECT_TRUE(Run(2, [cs1](BenchBuilder& b) { b.powerOnValue(kCountersHubDfp, kCountersAdapterCs1, cs1); }));
    EXPECT_TRUE(Logged("Adapter 3: Max Counter Sets = 0."));
    EXPECT_TRUE(Logged("PART 4: COUNTERS CONFIGURATION SPACE - BYTE COUNTING (Adapter 3 of"));
    EXPECT_TRUE(Logged("Enabling Lock Bytes Counter with TimeOffsetFromHR Low..."));
    EXPECT_FALSE(Logged("Adapter 3, Counter Set"));
}

TEST_F(CountersSpace, AVersion1HubSkipsPart4)
{
    EXPECT_TRUE(Run(1));
    EXPECT_TRUE(Logged("Part 4 is only run on Ver. 2 Routers. Skipping..."));
    EXPECT_TRUE(Logged("Adapter 1 is upstream facing, skipping Parts 2 and 3..."));
    EXPECT_TRUE(Logged("Verified Adapter 3, Counter Set 1 Received and Dropped Packet Counts."));
    EXPECT_FALSE(Logged("PART 4"));
}

// TimeOffsetFromHR Low is read in the TMU capability, which need not come first in the list
// (here a vendor capability does).
TEST_F(CountersSpace, TheLockIsReleasedAtTheTmuCapabilityWhereverItLies)
{
    fabric::VendorCapabilitySpec vendor;
    vendor.extended = false;
    vendor.id = 1;
    EXPECT_TRUE(Run(2, [](BenchBuilder& b) { b.fault("router.capability.tmu_not_first"); }, {vendor}));
    EXPECT_FALSE(Failed());
    EXPECT_FALSE(Logged("ERR_ADDR"));
    EXPECT_TRUE(Logged("Verifying Adapter 3, Counter Set 1 after uploading the Received Counter value..."));
    EXPECT_TRUE(Logged("Packets Received Counter for Adapter 3, Counter Set 0 is 0x0000000000002710"));
}

TEST_F(CountersSpace, EachCounterFaultFailsItsRequirement)
{
    struct Row
    {
        const char* fault;
        const char* requirement;
    };
    for (const Row& row : {Row{"router.counters.count_disabled", "USB4: 8.2.4"},
                           Row{"router.counters.bytes_not_counted", "USB4: 8.2.4.11"},
                           Row{"router.counters.lock_ignored", "USB4: 8.2.4"},
                           Row{"router.counters.lbs_without_bcs", "USB4: 8.2.2.1.35"}}) {
        SCOPED_TRACE(row.fault);
        EXPECT_FALSE(Run(2, [&row](BenchBuilder& b) { b.fault(row.fault); }));
        EXPECT_EQ(StatusOf(row.requirement), TEST_STATUS_FAIL);
    }
}

} // namespace
