// TD 5.105 in the test process: the hub's forwarding time and spread at the edges of tPktFwd and
// tTunneledPacketJitter as bench values, a version 1 hub, both analyzers on one side and a packet
// dropped (arrays short); the judgement of stamps the bench cannot give (a downstream stamp
// earlier than its upstream one). The suite runs through benchcmd are rows of the expectations list.
//
//   [Host]          primary unit on the hub's upstream link
//     1 |
//   [Hub]           the router under test (AN_HUB_DFP2)
//     3 |           secondary unit on the hub's downstream link
//   [Device]        turns the loopback path round
#include "SuiteLogRun.h"
#include "TestsBench.h"

#include "fabrictests/setup/SetupTypes.h"
#include "fabrictests/transport/PacketForwardDelay.h"
#include "fabrictests/transport/TransportLayerTests.h"

#include "benchsim/fabric/FabricSpec.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace analyzerbench;
using namespace std::chrono_literals;

struct HubForwardingRow
{
    const char* name;
    unsigned version;
    std::chrono::nanoseconds forwarding;
    std::chrono::nanoseconds spread;
    const char* fault;
    std::vector<std::uint8_t> secondaryLink;
    bool passes;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};

class PacketDelayThroughHubs : public TestsOnBench
{
protected:
    void HubBench(const HubForwardingRow& row)
    {
        AnalyzerSetup setup = AnalyzerComputer(true);
        setup.units[0].link = {1};
        setup.units[1].link = row.secondaryLink;
        setup.units[1].hardwareCode = kGen4Unit;
        setup.files[kLecroy + "protocol_snapshot.rec"] = "19=0\n14=1\n";
        setup.files[kLecroy + "GetTunneledPacketTimestamps.vse"] = "script";
        setup.files[kLecroy + "verifyTransportLayerPackets.vse"] = "script";
        setup.scriptVerdicts["verifyTransportLayerPackets.vse"] = {true, 0, "Not decoded here."};
        fabric::RouterSpec hub;
        hub.version = row.version;
        hub.tunnelledForwardingTime = row.forwarding;
        hub.tunnelledForwardingSpread = row.spread;
        fabric::RouterSpec device;
        device.version = 2;
        fabric::LinkSpec gen4;
        gen4.generation = 4;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, hub, gen4).device(1, 3, device, gen4);
        if (row.fault)
            builder.fault(row.fault);
        Bench(kGen4Unit, setup, std::move(builder));
    }
};

TEST_F(PacketDelayThroughHubs, JudgesTheHubsForwardingInEachLinkMode)
{
    const std::vector<std::uint8_t> below{1, 3};
    const HubForwardingRow rows[] = {
        {"500 ns passes", 2, 500ns, 0ns, nullptr, below, true,
         {"Test Iteration:  G3x2RSFEC", "Test Iteration:  G4 Symmetric", "Verified the Packet Forward Delay of Packet 90: 500 ns",
          "Received by UFP: "},
         {"is greater than tPktFwd"}},
        {"501 ns fails", 2, 501ns, 0ns, nullptr, below, false,
         {"The Packet Forward Delay of Packet 1 (501 ns) is greater than tPktFwd time (500 ns)"}, {}},
        {"a spread of 100 ns passes", 2, 300ns, 100ns, nullptr, below, true,
         {"Max: 400 ns    Min: 300 ns    Difference: 100    tTunneledPacketJitter : 100 ns",
          "Verified that the Maximum Packet Forward delay minus the Minimum Packet Forward delay was smaller than "
          "tTunneledPacketJitter."},
         {}},
        {"a spread of 101 ns fails", 2, 300ns, 101ns, nullptr, below, false,
         {"Max: 401 ns    Min: 300 ns    Difference: 101    tTunneledPacketJitter : 100 ns",
          "The Maximum Packet Forward delay minus the Minimum Packet Forward delay was not smaller than "
          "tTunneledPacketJitter."},
         {}},
        {"a version 1 hub is skipped", 1, 300ns, 0ns, nullptr, below, true,
         {"UUT is Version 1.0 Router. Test is only performed if a Router supports Version 2.0 of the USB4 "
          "Specification.",
          "Skipping test..."},
         {"Test Iteration:", "Sending 50 Tunneled Packets"}},
        {"both analyzers on the upstream link", 2, 300ns, 0ns, nullptr, {1}, false,
         {"Both Primary and Secondary Analyzer report capturing a UFP trace. Unable to verify data."},
         {"Test Iteration:  G4 Symmetric"}},
        {"a dropped packet leaves arrays short", 2, 300ns, 0ns, "router.forwarding.drops_packet", below, false,
         {"252-Byte Packet 5 was not received.",
          "Timestamp array tunneledTimestampsHost of the Secondary analyzer holds 89 entries (expected 90).",
          "Timestamp array tunneledTimestampsDevice of the Secondary analyzer holds 89 entries (expected 90).",
          "Timestamp array tunneledTimestampsDevice of the Primary analyzer holds 89 entries (expected 90).",
          "Test Iteration:  G4 Symmetric"},
         {"Received by UFP: ", "Verifying Packet Forward Delay"}},
    };
    for (const HubForwardingRow& row : rows) {
        SCOPED_TRACE(row.name);
        HubBench(row);
        // In a suite log of its own, as the engine calls it: each call starts from a clean status.
        conformtest::SuiteRun run("Transport Layer");
        bool verdict = !row.passes;
        run.Call("TD 5.105 Packet Delay Through Hubs Test", true,
                 [&](ZelLogger&) { verdict = TD_5_105_PacketDelayThroughHubsTest(AN_HUB_DFP2); });
        EXPECT_EQ(verdict, row.passes) << Failures();
        for (const std::string& line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const std::string& line : row.absent)
            EXPECT_FALSE(Logged(line)) << line;
    }
}

// Stamps written by hand: ninety packets a microsecond apart, forwarded in 200 ns both ways.
struct HandWrittenSides
{
    AnalyzerSideStamps ufp{"Primary", {}, {}};
    AnalyzerSideStamps dfp{"Secondary", {}, {}};
    HandWrittenSides()
    {
        for (std::uint64_t i = 0; i < kForwardedPackets; ++i) {
            ufp.host.push_back(1000 + i * 1000);
            dfp.host.push_back(1200 + i * 1000);
            dfp.device.push_back(1500 + i * 1000);
            ufp.device.push_back(1700 + i * 1000);
        }
    }
};

// The log with the USB4 helper that the pass format needs.
class PacketForwardDelayJudgement : public LoggedTest
{
protected:
    PacketForwardDelayJudgement() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }
    ~PacketForwardDelayJudgement() override { CAppState::RemoveHelper(); }
};

TEST_F(PacketForwardDelayJudgement, ADownstreamStampBeforeItsUpstreamOneWrapsAndFails)
{
    HandWrittenSides sides;
    sides.dfp.host[2] = sides.ufp.host[2] - 1;
    JudgePacketForwardDelays(sides.ufp, sides.dfp);
    EXPECT_EQ(StatusOf("The Packet Forward Delay of Packet 3 (18446744073709551615 ns) is greater than tPktFwd time "
                       "(500 ns)"),
              TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Max: 18446744073709551615 ns    Min: 200 ns    Difference: 18446744073709551415"));
    EXPECT_TRUE(Logged("Verified the Packet Forward Delay of Packet 90: 200 ns"));
    EXPECT_EQ(Count("Received by UFP: "), kForwardedPackets);
    EXPECT_EQ(Count("Received by DFP: "), kForwardedPackets);
}

TEST_F(PacketForwardDelayJudgement, AShortArrayIsNamedAndNothingElseIsJudged)
{
    HandWrittenSides sides;
    sides.dfp.device.pop_back();
    sides.ufp.host.clear();
    JudgePacketForwardDelays(sides.ufp, sides.dfp);
    EXPECT_EQ(StatusOf("Timestamp array tunneledTimestampsHost of the Primary analyzer holds 0 entries (expected 90)."),
              TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Timestamp array tunneledTimestampsDevice of the Secondary analyzer holds 89 entries (expected "
                       "90)."),
              TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Received by UFP: "));
    EXPECT_FALSE(Logged("Packet Forward Delay of Packet"));
}

} // namespace
