// Transport-layer analyzer tests in the test process, without an analyzer (usage 3), on what the
// chapter bench does not show: TD 5.005 on adapter layouts, types and answers of each kind, TD 5.006
// on the host set-up, with a router that forwards on an invalid entry and on a set-up the loopback
// path does not know; TD 5.010 and TD 5.011 on their iterations, tear-down faults and without an
// analyzer; TD 5.007 and TD 5.008 on their parts without an analyzer (each trace step aborts).
// The suite runs through benchcmd are rows of the expectations list.
//
//   [Host]          AN_HOST_DFP1: the host is the router under test
//     1 |
//   [Device]        AN_DEV_UFP1: the router under test, its protocol adapters from the row
#include "AccessBench.h"

#include "fabrictests/setup/SetupTypes.h"
#include "fabrictests/transport/TransportLayerTests.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"

#include <string>
#include <vector>

namespace {

using fabric::regs::AdapterType;

// With this usage value TD 5.005, 5.006, 5.010, 5.011 and 5.103 run their steps without an
// analyzer. With 0, the two tear-down tests end with an abort because none is connected.
constexpr std::uint64_t kNoAnalyzerUsage = 3;

using TransportAnalyzerTests = AccessBenchTest;

// Each row describes the protocol adapters of one device router. TD 5.005 walks that router's
// adapters, and the row checks the lines it logs for them together with the overall verdict.
TEST_F(TransportAnalyzerTests, AdapterEnumerationJudgesEachAdapterAndTheUpstreamOnes)
{
    // The requirement does double duty: null expects the test to return true with nothing failed,
    // and a number expects false with exactly that requirement marked as failed.
    struct Row
    {
        const char* name;
        std::vector<fabric::ProtocolAdapterSpec> adapters;
        std::vector<std::uint8_t> dromUnused;
        std::uint8_t upstreamAdapter;
        const char* fault;
        SETUP_TYPE setup;
        // Compared with the log letter for letter, so a change of wording in the test under check
        // has to be made here too.
        std::vector<std::string> lines;
        const char* requirement; // null: the test passes
    };
    // With upstream adapters at 8 and 10 the one found later, 10, is compared with the lowest PCIe
    // number, 8, and the row fails on 5.2.1.7. With a USB3 downstream adapter at 8 and the
    // upstream one at 9, the same comparison fails on 5.2.1.8. Kinds of adapter without an
    // upstream one are skipped and do not fail.
    const Row rows[] = {
        {"absent adapters answer ERR_ADDR",
         {{8, AdapterType::PcieUp}, {9, AdapterType::PcieDown}, {10, AdapterType::Usb3Up}},
         {}, 1, nullptr, AN_DEV_UFP1,
         {"Verified that Adapter 5 responded with ERR_ADDR.", "Verified that Adapter 7 responded with ERR_ADDR.",
          "Verified that the Upstream PCIe Adapter has the lowest Adapter Number of all PCIe Adapters (8).",
          "Verified that the Upstream USB3 Gen X Adapter has the lowest Adapter Number of all Gen X Adapters (10)."},
         nullptr},
        {"an adapter the DROM marks unused is skipped",
         {{8, AdapterType::PcieUp}, {9, AdapterType::PcieDown}}, {9}, 1, nullptr, AN_DEV_UFP1,
         {"Skipping Adapter 9, as it is marked unused in DROM.",
          "UUT does not have an Upstream USB3 Gen X Adapter. Skipping USB3 Gen X Adapter Verification..."},
         nullptr},
        {"vendor-specific and DP OUT AUX types",
         {{5, AdapterType::VendorSpecific}, {6, AdapterType::DpOutAux}}, {}, 1, nullptr, AN_DEV_UFP1,
         {"Verified that Adapter 5's Adapter Type fields are valid for a Vendor Specific Adapter.",
          "Verified that Adapter 6's Adapter Type fields are valid for a DP OUT AUX Adapter.",
          "UUT does not have an Upstream PCIe Adapter. Skipping Upstream PCIe Adapter Verification..."},
         nullptr},
        {"the host set-up skips the upstream checks", {}, {}, 1, nullptr, AN_HOST_DFP1,
         {"UUT is a Host Router, and thus does not have any Upstream Adapters. Skipping test..."}, nullptr},
        {"an undefined Adapter Type", {{8, AdapterType::PcieUp}, {9, AdapterType::PcieDown}}, {}, 1,
         "router.adapter.invalid_type", AN_DEV_UFP1, {"Adapter 9's Adpater Type fields are invalid."}, "8.2.2.1.8"},
        {"two PCIe upstream adapters: the later one is compared",
         {{8, AdapterType::PcieUp}, {9, AdapterType::PcieDown}, {10, AdapterType::PcieUp}}, {}, 1, nullptr,
         AN_DEV_UFP1, {"Upstream PCIe Adapter Number: 10\nLowest PCIe Adapter Number Found: 8"}, "5.2.1.7"},
        {"a USB3 upstream adapter above a downstream one",
         {{8, AdapterType::Usb3Down}, {9, AdapterType::Usb3Up}}, {}, 1, nullptr, AN_DEV_UFP1,
         {"Upstream USB3 Gen X Adapter Number: 9\nLowest USB3 Gen X Adapter Number Found: 8"}, "5.2.1.8"},
        {"the upstream link on the second port", {}, {}, 3, nullptr, AN_DEV_UFP1,
         {"Router Configuration Space's Upstream Adapter: 3\nThe Lane Adapter with the lowest Adapter Number: 1"},
         "5.2.1.3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec device;
        device.version = 2;
        device.adapters = row.adapters;
        device.drom.content.unusedAdapters = row.dromUnused;
        // Normally 1, the lowest lane adapter. The last row puts the upstream link on 3, so the
        // register and the lowest number disagree.
        device.upstreamAdapter = row.upstreamAdapter;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, device);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        // Bringing the bench up logs lines of its own, hence the clearing before the test runs.
        InitOn(builder);
        ClearLog();
        EXPECT_EQ(TD_5_5_PortEnumerationTest(row.setup, kNoAnalyzerUsage), row.requirement == nullptr);
        for (const std::string& line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        if (row.requirement == nullptr) {
            EXPECT_FALSE(Failed());
        } else {
            EXPECT_EQ(StatusOf(std::string("USB4: ") + row.requirement), TEST_STATUS_FAIL);
        }
    }
}

// The third row fails without any router fault: the loopback path cannot be set up for a device
// set-up, so the test returns false before it can judge packets. That is why the requirement
// status is looked at just for rows with a fault.
TEST_F(TransportAnalyzerTests, UnconfiguredPathDropsThePacketsOnlyOnAConformingRouter)
{
    struct Row
    {
        const char* name;
        const char* fault;
        SETUP_TYPE setup;
        const char* line;
        bool passes;
    };
    const Row rows[] = {
        {"conforming", nullptr, AN_HOST_DFP1,
         "Verified that no Tunneled Packets were received on the Loopback path through Adapter 1.", true},
        {"forwarded on an invalid entry", "router.path.invalid_entry_forwards", AN_HOST_DFP1,
         "Tunneled Packets were received on the Loopback path despite the path on Adapter 1 being unconfigured.", false},
        {"a device set-up the loopback does not know", nullptr, AN_DEV_UFP1, "Setting up a Host Interface loopback Path",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        InitOn(builder);
        ClearLog();
        EXPECT_EQ(TD_5_6_UnconfiguredPathHostsandHubsOnlyTest(row.setup, kNoAnalyzerUsage), row.passes);
        EXPECT_TRUE(Logged(row.line)) << row.line;
        if (row.fault != nullptr) {
            EXPECT_EQ(StatusOf("USB4: 5.2.4.3.1"), TEST_STATUS_FAIL);
        }
    }
}

TEST_F(TransportAnalyzerTests, PathTearDownIteratesTheFlowControlModesAndJudgesTheTearDown)
{
    struct Row
    {
        const char* name;
        const char* fault;
        // Whether the host router offers shared buffering. Without it the shared and restricted
        // shared iterations fall away, which leaves two of the four.
        bool sharedBuffering;
        std::vector<std::string> egressLines;
        std::vector<std::string> ingressLines;
        const char* egressRequirement; // null: TD 5.010 passes
        const char* ingressRequirement;
    };
    const Row rows[] = {
        {"conforming, four iterations", nullptr, true,
         {"Starting Restricted Shared Flow Control Iteration...", "Starting Shared Flow Control Iteration...",
          "Verified that UUT sent a Write Response for the write to the Valid bit.",
          "Verified that 0 Tunneled Packets were received on the loopback Main Path."},
         {"Starting Shared Flow Control Iteration...", "(Hop betweenn PUT and Host Interface Adapter)",
          "Verified that 0 Tunneled Packets were received on the loopback Path."},
         nullptr, nullptr},
        {"no shared buffering, two iterations", nullptr, false, {"Starting Dedicated Flow Control Iteration..."},
         {"Starting Dedicated Flow Control Iteration..."}, nullptr, nullptr},
        {"packets forwarded after the tear-down", "router.path.forwards_after_teardown", true,
         {"4 Tunneled Packets were received on the loopback Main Path (Expected 0)."},
         {"4 Tunneled Packets were received on the loopback Path (Expected 0)."}, "5.4.1.5", "5.4.2.1"},
        {"the Valid write unanswered", "router.path.valid_clear_unanswered", true,
         {"No Write Response was received for the write to the Valid bit"},
         {"No Write Response was received for the write to the Valid bit"}, "5.4.1", "5.4.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bench is rebuilt for each of the two tests, so paths torn down by the first do not
        // carry over into the second.
        for (const bool egress : {true, false}) {
            fabric::RouterSpec host;
            host.version = 2;
            host.sharedBuffering = row.sharedBuffering;
            BenchBuilder builder;
            // These tests send and receive their packets through the host interface, so the bench
            // needs one, here with default settings.
            builder.hostInterface({}).hostRouter(host).device(0, 1).version(2);
            if (row.fault != nullptr)
                builder.fault(row.fault);
            InitOn(builder);
            ClearLog();
            const char* requirement = egress ? row.egressRequirement : row.ingressRequirement;
            // The conditional runs one of the two tests per pass, and the same choice picked the
            // requirement above.
            EXPECT_EQ(egress ? TD_5_10_EgressAdapterPathTearDownHostsAndHubsOnlyTest(AN_HOST_DFP1, kNoAnalyzerUsage)
                             : TD_5_11_IngressAdapterPathTearDownHostsAndHubsOnlyTest(AN_HOST_DFP1, kNoAnalyzerUsage),
                      requirement == nullptr);
            for (const std::string& line : egress ? row.egressLines : row.ingressLines)
                EXPECT_TRUE(Logged(line)) << line;
            // Rows without shared buffering also have to show that the restricted shared iteration
            // was never started, which the expected lines alone would not prove.
            if (!row.sharedBuffering) {
                EXPECT_FALSE(Logged("Starting Restricted Shared Flow Control Iteration..."));
            }
            if (requirement != nullptr) {
                EXPECT_EQ(StatusOf(std::string("USB4: ") + requirement), TEST_STATUS_FAIL);
            }
        }
    }
}

TEST_F(TransportAnalyzerTests, PathTearDownEndsWithoutAConnectedAnalyzer)
{
    InitOn(BenchBuilder().host().version(2).device(0, 1).version(2));
    ClearLog();
    // Usage 0 asks for an analyzer and the bench has none. The test has to stop before its first
    // iteration, as the check for the iteration's opening line shows.
    EXPECT_FALSE(TD_5_10_EgressAdapterPathTearDownHostsAndHubsOnlyTest(AN_HOST_DFP1, 0));
    EXPECT_EQ(StatusOf("Analyzer is not connected.  Cannot continue."), TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("Starting Flow Control Disabled Iteration..."));
    ClearLog();
    EXPECT_FALSE(TD_5_11_IngressAdapterPathTearDownHostsAndHubsOnlyTest(AN_HOST_DFP1, 0));
    // TD 5.011 is expected to record two abort entries here, the general one about incomplete
    // steps and the one about the connection.
    EXPECT_EQ(StatusOf("Analyzer required for this test.  Not all test steps can be completed."), TEST_STATUS_ABORT);
    EXPECT_EQ(StatusOf("Analyzer is not connected.  Cannot continue."), TEST_STATUS_ABORT);
}

// Counts entries that contain the text, not occurrences: an entry holding it twice adds 1. It
// works on a list the caller has already taken, so several counts can be made on the same state of
// the log.
std::size_t CountLoggedIn(const std::vector<benchtest::CapturedEntry>& entries, const std::string& text)
{
    std::size_t count = 0;
    for (const benchtest::CapturedEntry& entry : entries)
        count += entry.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Neither test takes a usage value, and without an analyzer both return false even on a conforming
// router. The rows are therefore told apart by what was logged: the parts entered, the packets
// counted and the resets of the host interface.
TEST_F(TransportAnalyzerTests, FlowControlPartsFollowSharedBufferingTheHostAndLostPackets)
{
    struct Row
    {
        const char* name;
        bool sharedBuffering;
        unsigned hostVersion;
        const char* fault;
        std::vector<std::string> ingressLines; // TD 5.007
        std::vector<std::string> egressLines;  // TD 5.008
        // Parts the test goes through: 4 with shared buffering, 2 without, as Parts 3 and 4 depend
        // on it.
        std::size_t parts;
        // The host interface re-initialised before Parts 2 to 4.
        bool reinitialised;
    };
    // In the last row packet 5 is lost, so the ingress test counts 139 of its 140 packets. That
    // row has no shared buffering either, which keeps it to two parts.
    const Row rows[] = {
        {"shared buffering on a version 2 host", true, 2, nullptr,
         {"Part 4 - Shared Flow Control.", "Verified reception of all 140 Host Interface Tunneled Packets."},
         {"Part 4 - Shared Flow Control.", "(In the Ingress Adapter connected to the PUT, Link Credits Allocated = 1)"}, 4,
         true},
        {"no shared buffering", false, 2, nullptr,
         {"The Shared Buffering Capable bit is 0b, skipping parts 3 and 4."},
         {"Shared Buffering Capable bit is 0b. Skipping Parts 3 and 4."}, 2, true},
        {"a version 1 host is not re-initialised", false, 1, nullptr, {"Part 2 - Dedicated Flow Control."},
         {"Part 2 - Dedicated Flow Control."}, 2, false},
        {"one packet of each burst lost", false, 2, "router.forwarding.drops_packet",
         {"Packet 5 was not received back",
          "Not all 140 Host Interface Tunneled Packets were received (Only received 139 Tunneled Packets)."},
         {"Packet 5 was not received back"}, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool ingress : {true, false}) {
            fabric::RouterSpec host;
            host.version = row.hostVersion;
            host.sharedBuffering = row.sharedBuffering;
            BenchBuilder builder;
            builder.hostInterface({}).hostRouter(host).device(0, 1).version(2);
            if (row.fault != nullptr)
                builder.fault(row.fault);
            InitOn(builder);
            ClearLog();
            EXPECT_FALSE(ingress ? TD_5_7_IngressAdapterFlowControlTest(AN_HOST_DFP1)
                                 : TD_5_8_EgressAdapterFlowControlHostsAndHubsOnlyTest(AN_HOST_DFP1))
                << "no analyzer: no trace";
            for (const std::string& line : ingress ? row.ingressLines : row.egressLines)
                EXPECT_TRUE(Logged(line)) << line;
            // Taken once, so that both counts below look at the same entries.
            const std::vector<benchtest::CapturedEntry> entries = Entries();
            // Each part ends by reporting that its trace could not be checked, so the number of
            // these lines equals the number of parts run.
            EXPECT_EQ(CountLoggedIn(entries, ingress ? "Credit Grant Packets were not verified."
                                                     : "Credit Sync Packets were not verified."),
                      row.parts);
            EXPECT_EQ(StatusOf("Analyzer required for this test.  Not all test steps can be completed."),
                      TEST_STATUS_ABORT);
            // Twice at the start, and before each later part when re-initialising.
            EXPECT_EQ(CountLoggedIn(entries, "Resetting host interface."), 2 + (row.reinitialised ? row.parts - 1 : 0));
            // The lost packet is reported by both tests, but the total is a check of TD 5.007
            // alone.
            if (row.fault != nullptr && !ingress) {
                EXPECT_FALSE(Logged("Not all 140 Host Interface Tunneled Packets were received"))
                    << "TD 5.008 counts no packets";
            }
        }
    }
}

TEST_F(TransportAnalyzerTests, FlowControlEndsInPart1OnASetUpTheLoopbackDoesNotKnow)
{
    // One bench serves both passes, because the path set-up is refused in each of them.
    InitOn(BenchBuilder().host().version(2).device(0, 1).version(2));
    for (const bool ingress : {true, false}) {
        // Needed on each pass: the tear-down line that the ingress test logs must not be found
        // again when the egress test is judged.
        ClearLog();
        EXPECT_FALSE(ingress ? TD_5_7_IngressAdapterFlowControlTest(AN_DEV_UFP1)
                             : TD_5_8_EgressAdapterFlowControlHostsAndHubsOnlyTest(AN_DEV_UFP1));
        EXPECT_TRUE(Logged("Internal error in Path Setup: Unrecognized Setup"));
        // Part 1 of TD 5.007 arms its guard before the set-up; TD 5.008 only once it returned.
        EXPECT_EQ(Logged("Failed to teardown Host Interface Loopback Path at end of test."), ingress);
        // A refused path ends the whole test and not just Part 1.
        EXPECT_FALSE(Logged("Part 2 - Dedicated Flow Control."));
    }
}

// Each row varies one condition of the asymmetric link. A version 1 host or a link below Gen 4
// makes the test not applicable, which counts as a pass, so the expected line is what separates a
// skipped run from one that compared the buffers.
TEST_F(TransportAnalyzerTests, ConstantTotalBuffersAcrossAsymmetricLinks)
{
    struct Row
    {
        const char* name;
        unsigned hostVersion;
        unsigned generation;
        const char* fault;
        std::vector<std::string> lines;
        const char* requirement; // null: the test passes
    };
    const Row rows[] = {
        {"conforming", 2, 4, nullptr,
         {"Verified that the Total Buffers field remained the same while transitioning to an Asymmetric Link with 3 "
          "Transmitters.",
          "Verified that the Total Buffers field remained the same while transitioning to an Asymmetric Link with 3 "
          "Receivers."},
         nullptr},
        {"a version 1 router under test", 1, 4, nullptr,
         {"UUT is Version 1.0 Router. Test is only performed if a Router supports Version 2.0", "Skipping test..."},
         nullptr},
        {"no Gen 4", 2, 3, nullptr, {"UUT does not support Gen 4 speed, thus test is not applicable."}, nullptr},
        // A failing row last: the logger keeps a failed status into the next test of the process.
        {"Total Buffers changes", 2, 4, "router.buffers.total_changes_asymmetric",
         {"The Total Buffers field changed while transitioning to an Asymmetric Link with 3 Transmitters."}, "5.3.2.1.1.8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec device;
        device.version = 2;
        fabric::LinkSpec link;
        // Set on the link and not on the router: with 3 the version 2 host is still reported as
        // not supporting Gen 4.
        link.generation = row.generation;
        fabric::CableSpec cable;
        // Set in all rows, so the cable is never the reason why a row is skipped.
        cable.asymmetric = true;
        BenchBuilder builder;
        // The version goes to the host, which is the router under test here. The device stays at
        // version 2 throughout.
        builder.host().version(row.hostVersion).device(0, 1, device, link).cable(cable);
        if (row.fault != nullptr)
            builder.fault(row.fault);
        InitOn(builder);
        ClearLog();
        EXPECT_EQ(TD_5_103_ConstantTotalBuffersTest(AN_HOST_DFP1, kNoAnalyzerUsage), row.requirement == nullptr);
        for (const std::string& line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        if (row.requirement != nullptr) {
            EXPECT_EQ(StatusOf(std::string("USB4: ") + row.requirement), TEST_STATUS_FAIL);
        }
    }
}

} // namespace
