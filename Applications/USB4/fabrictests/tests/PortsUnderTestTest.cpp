// The DFPs of the router under test with their marks, and the prompts that
// have the operator connect and disconnect the compliance device, acted out by
// the bench's operator.
#include "SetupBench.h"

#include "fabrictests/setup/PortsUnderTest.h"
#include "fabrictests/setup/Setup.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"

namespace {

constexpr char kPortsUnderTestHost[] = "0 0 0 0 0 0 0";

OperatorRule Hands(const char* pattern, const char* action, const char* device)
{
    return OperatorRule{.pattern = pattern,
                        .reply = OperatorReply::OK,
                        .action = action,
                        .arguments = {{"device", device}}};
}

class PortsUnderTest : public SetupBenchTest
{
protected:
    //   [Host]  DFPs 1 and 3, host interface 5, USB3 6
    //     1 |             3 |  (unplugged at the start)
    //   [Device A]      [Device B]
    void BuildWith(std::vector<OperatorRule> rules)
    {
        fabric::RouterSpec a;
        a.name = "Device A";
        fabric::RouterSpec b;
        b.name = "Device B";
        BenchBuilder builder;
        builder.host().withUsb3(6).device(0, 1, a).device(0, 3, b).operatorRules(rules);
        InstallEnumerated(builder);
        TheFabric().unplug(fabric::Route{3});
        m_clock.advance(std::chrono::seconds(1));
        ConnectionManager::TRANSITION_TO_CL0 = 1000;
        ClearLines();
    }
    void TearDown() override { ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0; }
};

TEST_F(PortsUnderTest, EachDfpIsTestedOnceAsTheOperatorMovesTheDevice)
{
    BuildWith({Answer("Ensure the compliance device is connected", OperatorReply::OK),
               Hands("has already been tested", "unplug", "Device A"),
               Hands("Disconnect the compliance device", "unplug", "Device B"),
               Hands("Connect the compliance device", "plug", "Device B")});
    CPortsToTest ports(kPortsUnderTestHost, 255);
    EXPECT_TRUE(Logged("Adding Downstream Facing Adapter: 1."));
    EXPECT_TRUE(Logged("Adding Downstream Facing Adapter: 3."));
    EXPECT_TRUE(Logged("Adapter 5: is not a USB4 Lane Adapter."));
    EXPECT_EQ(ports.m_portUnderTest.m_port, 1);
    EXPECT_EQ(ports.UntestedString(), CSafeString("1 3"));

    EXPECT_EQ(ports.PromptForUntestedPort(), 1);
    ports.SetTested(1);
    EXPECT_TRUE(ports.Tested(1));
    EXPECT_FALSE(ports.AllTested());

    EXPECT_EQ(ports.PromptForUntestedPort(), 3);
    EXPECT_EQ(ports.m_portUnderTest.m_port, 3);
    const std::vector<std::string> prompts = Prompts();
    bool toldTested = false;
    for (const std::string& prompt : prompts)
        toldTested = toldTested || prompt.find("Port 1 has already been tested.  Please connect a compliance device "
                                              "to a port that has not been tested.\n\nUntested ports: [3].") !=
                                       std::string::npos;
    EXPECT_TRUE(toldTested);

    ports.m_portUnderTest.PromptForPort(eDisconnect, false);
    EXPECT_TRUE(Logged("Waiting 1000 ms..."));
    ports.m_portUnderTest.PromptForPort(eConnect, false);
    ports.SetTested(3);
    EXPECT_TRUE(ports.AllTested());
    EXPECT_EQ(ports.UntestedString(), CSafeString(""));
}

TEST_F(PortsUnderTest, CancelAbortsAndTheMarksStay)
{
    BuildWith({Answer("Ensure the compliance device is connected", OperatorReply::Cancel),
               Answer("Connect the compliance device", OperatorReply::Cancel)});
    CPortsToTest ports(kPortsUnderTestHost, 255);
    EXPECT_EQ(ThrownText([&] { ports.PromptForUntestedPort(); }), "No port selected.  Aborting...");
    EXPECT_TRUE(ports.Untested(1));
    EXPECT_EQ(ThrownText([&] { ports.m_portUnderTest.PromptForPort(eConnect, false); }),
              "No port selected.  Aborting...");
}

TEST_F(PortsUnderTest, NoDeviceIsAcceptedOnlyWhenAsked)
{
    BuildWith({Answer("No downstream compliance device detected.", OperatorReply::Cancel),
               Answer("Connect the compliance device to the DFP under test", OperatorReply::OK)});
    TheFabric().unplug(fabric::Route{1});
    m_clock.advance(std::chrono::seconds(1));
    const CPortUnderTest port(kPortsUnderTestHost, 3);
    port.PromptForPort(eConnect, true);
    EXPECT_TRUE(Logged("Allowing 1000 ms for connected port to enter CL0..."));
    EXPECT_EQ(ThrownText([&] { port.PromptForPort(eConnect, false); }), "No port selected.  Aborting...");
}

TEST_F(PortsUnderTest, AnExcludedAdapterAndAnEmptyList)
{
    BuildWith({});
    CPortsToTest ports(kPortsUnderTestHost, 1);
    EXPECT_FALSE(ports.Untested(1));
    EXPECT_TRUE(ports.Untested(3));
    ports.m_ports = {};
    EXPECT_TRUE(ports.AllTested());
    EXPECT_EQ(ThrownText([&] { ports.PromptForUntestedPort(); }), "Internal Error: no untested ports.");
    EXPECT_TRUE(Prompts().empty());
    ports.m_ports = {{1, PORT_TESTED}, {3, PORT_UNTESTED}, {5, PORT_UNTESTED}};
    EXPECT_EQ(ports.UntestedString(), CSafeString("3 5"));
    ports.SetTested(9);
    EXPECT_FALSE(ports.Tested(9));
    EXPECT_EQ(ThrownText([&] { ports.m_portUnderTest.PromptForPort(static_cast<EConnectState>(2), true); }),
              "Unknown connection request state: 2");
    EXPECT_TRUE(Prompts().empty());
}

} // namespace
