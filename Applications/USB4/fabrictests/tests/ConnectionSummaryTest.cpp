// The connection summary in the test process:
//
//   [Host 0 0 0 0 0 0 0]  USB4 2.0
//     1 |
//   [Hub 0 0 0 0 0 0 1]  USB4 2.0, two ports
//     3 |
//   [Device 0 0 0 0 0 3 1]  USB4 1.0, one port
//
// or the host alone.
#include "SummaryBench.h"

#include "fabrictests/summary/SummaryEntries.h"

namespace {

class ConnectionSummaryTest : public SummaryOnBench
{
};

TEST_F(ConnectionSummaryTest, TheTopologyNamesHostHubsAndDevicesByTheirPorts)
{
    Draw([](BenchBuilder& b) { b.device(0, 1, SummaryDevice(2, 2)).device(1, 3, SummaryDevice(1)); });
    EXPECT_TRUE(ConnectionSummary()) << Failures();
    const std::vector<std::string> expected = {"USB4 Host: 0 0 0 0 0 0 0", "  | USB4 Hub: 0 0 0 0 0 0 1",
                                               "    | USB4 Device: 0 0 0 0 0 3 1"};
    std::vector<std::string> topology = LinesStartingWith("USB4 Host: ");
    for (const char* prefix : {"  | ", "    | "})
        for (const std::string& line : LinesStartingWith(prefix))
            topology.push_back(line);
    EXPECT_EQ(topology, expected);
    EXPECT_TRUE(Logged("USB4 Ver. 2.0 Router at topology ID [0 0 0 0 0 0 1]:"));
    EXPECT_TRUE(Logged("USB4 Ver. 1.0 Router at topology ID [0 0 0 0 0 3 1]:"));
    // Lane 0 adapters of the 2.0 routers show their values, the 1.0 device's show N/A.
    EXPECT_TRUE(Logged("    Gen 4 Asymmetric Support _G4AS_: N/A"));
    EXPECT_TRUE(Logged("    Request Asymmetric Tx: N/A"));
    EXPECT_TRUE(Logged("    Request Asymmetric Tx: 0"));
    EXPECT_TRUE(Logged("    Asymmetric Support 3 Tx: N/A"));
    // Gen 3 links: the target speed is not Gen 4.
    EXPECT_EQ(Count("Target Asymmetric Link: N/A"), Count("Target Asymmetric Link"));
    // Two lane 0 adapters on the host and on the hub, one on the device, each with its sideband part.
    EXPECT_EQ(Count("Sideband Link Configuration Register:"), 5u);
    EXPECT_EQ(Count("Gen 4 Asymmetric Support _G4AS_"), 5u);
    // Both lanes at both ends of the two links show speed and width.
    EXPECT_EQ(Count("Current Link Speed: Gen 3 (0x4)"), 8u);
    EXPECT_EQ(Count("Negotiated Link Width: x2 (0x2)"), 8u);
}

TEST_F(ConnectionSummaryTest, TheHostAloneIsOneLineAndOneSection)
{
    Draw([](BenchBuilder&) {});
    EXPECT_TRUE(ConnectionSummary()) << Failures();
    EXPECT_TRUE(Logged("USB4 Host: 0 0 0 0 0 0 0"));
    EXPECT_TRUE(LinesStartingWith("  | ").empty());
    EXPECT_EQ(Count("Router at topology ID ["), 1u);
    EXPECT_FALSE(Logged("Current Link Speed"));
}

} // namespace
