// The topology manager fed switch reports: slots, connections, accessors and
// their refusals.
#include "FabricTestSupport.h"

#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/topology/TopologyManager.h"

#include <functional>
#include <string>

namespace {

using switchreport::PutLittleEndian;
using switchreport::Report;

// The host router, index 0, upstream adapter 5 (its host interface), adapters
// 0 to 5: lanes 1 to 4, router 2 behind lane 1.
Report HostRouter()
{
    Report report{};
    PutLittleEndian(report, 8, (5u << 8) | (5u << 1) | 1u);
    PutLittleEndian(report, 20 + 4 * 1, 0x02000001u);
    for (unsigned lane = 2; lane <= 4; ++lane)
        PutLittleEndian(report, 20 + 4 * lane, 0xFF000001u);
    PutLittleEndian(report, 20 + 4 * 5, 0x00000002u);
    return report;
}

class Topology : public LoggingTest
{
protected:
    HostInterfaceAccess m_Access;
    TopologyManager m_Manager{m_Access};
};

//   [Host] index 0
//     1 |
//   [Router 1 3] index 2: lanes 1 (upstream) and 2, PCIe down 3
TEST_F(Topology, ReportsBuildAConnectedGraph)
{
    const Report host = HostRouter();
    const Report device = switchreport::TwoHopRouter();
    EXPECT_FALSE(m_Manager.addSwitchToTopologyGraph(host.data())) << "nothing before a refresh";
    EXPECT_EQ(m_Manager.getActualTopologyGraphSize(), 0u);
    EXPECT_EQ(m_Manager.getUSB4RootSwitchHandle(), TopologyManager::INVALID_HANDLE);

    m_Manager.refreshTopologyGraph();
    EXPECT_TRUE(m_Manager.addSwitchToTopologyGraph(host.data()));
    EXPECT_TRUE(m_Manager.addSwitchToTopologyGraph(device.data()));
    m_Manager.updateTopologyGraphConnections();
    EXPECT_EQ(m_Manager.getActualTopologyGraphSize(), 2u);
    EXPECT_EQ(m_Manager.getUSB4RootSwitchHandle(), 0u);

    EXPECT_EQ(m_Manager.getUSB4SwitchMaxPort(0), 5);
    EXPECT_EQ(m_Manager.getUSB4SwitchUpstreamPort(0), 5);
    EXPECT_EQ(m_Manager.getUSB4SwitchNullPortsNum(0), 4);
    EXPECT_TRUE(m_Manager.isSwitchConnectedToUSB4SwitchNullPort(0, 1));
    EXPECT_FALSE(m_Manager.isSwitchConnectedToUSB4SwitchNullPort(0, 3));
    EXPECT_EQ(m_Manager.goToUSB4Switch(0, 1), 2u);
    EXPECT_EQ(m_Manager.getConnectedRootPort(0), std::string("NONE"));

    EXPECT_EQ(m_Manager.getUSB4SwitchIndex(2), 2);
    EXPECT_EQ(m_Manager.getUSB4SwitchDepth(2), 2);
    EXPECT_EQ(m_Manager.getUSB4SwitchTopologyID(2) & 0xFFFF, 0x0301u);
    EXPECT_EQ(m_Manager.getConnectedRootPort(2), std::string("PORT_A")) << "behind host adapter 1";
    Report onAdapter3 = device;
    onAdapter3[0] = 3;
    onAdapter3[1] = 0;
    PutLittleEndian(onAdapter3, 8, 0x01000000u | (3u << 8) | (1u << 1) | 1u);
    ASSERT_TRUE(m_Manager.addSwitchToTopologyGraph(onAdapter3.data()));
    EXPECT_EQ(m_Manager.getConnectedRootPort(1), std::string("PORT_B"));
    const char* text = m_Manager.getUSB4SwitchRouteString(2);
    const std::string ordinary = text;
    EXPECT_STREQ(m_Manager.getUSB4SwitchHALFormatRouteString(2), "0 0 0 0 0 3 1");
    EXPECT_NE(std::string(text), ordinary) << "the text of the one call is replaced by the next";

    EXPECT_EQ(m_Manager.getUSB4SwitchPortType(2, 3), 0x100101u);
    EXPECT_STREQ(m_Manager.getUSB4SwitchPortTypeStr(2, 3).get(), "PCIE DOWN");
    EXPECT_TRUE(m_Manager.isNullPort(2, 1));
    EXPECT_FALSE(m_Manager.isNullPort(2, 3));
    EXPECT_EQ(m_Manager.getUSB4SwitchPortLinkType(2, 2), 1u);
    EXPECT_STREQ(m_Manager.getUSB4SwitchPortLinkTypeStr(2, 2), "LOOP LINK");
    EXPECT_EQ(m_Manager.getUSB4SwitchPortOppositePort(2, 2), 1);
    EXPECT_STREQ(m_Manager.getUSB4SwitchPortLinkModeStr(2, 2), "DUAL MODE");
    EXPECT_EQ(m_Manager.getPCIEDownstreamPort(2, 2), 7);
    EXPECT_EQ(m_Manager.getUSB4SwitchNullPortIndex(2, 1), 5);
    EXPECT_FALSE(m_Manager.isSwitchConnectedToUSB4SwitchNullPort(2, 1)) << "index 5 holds no router";
}

TEST_F(Topology, AccessorsRefuseWhatTheGraphDoesNotHold)
{
    m_Manager.refreshTopologyGraph();
    const Report host = HostRouter();
    ASSERT_TRUE(m_Manager.addSwitchToTopologyGraph(host.data()));
    m_Manager.updateTopologyGraphConnections();
    struct Refusal {
        char const* name;
        std::function<void()> call;
        std::string text;
    };
    const Refusal refusals[] = {
        {"empty slot", [&] { m_Manager.getUSB4SwitchMaxPort(3); }, "Invalid USB4 switch handle"},
        {"topology ID", [&] { m_Manager.getUSB4SwitchTopologyID(3); }, "Invalid USB4 switch hancle"},
        {"index", [&] { m_Manager.getUSB4SwitchIndex(3); }, "Invalid USB4 swtich handle"},
        {"root port", [&] { m_Manager.getConnectedRootPort(3); }, "Invalid switch handle"},
        {"port past max", [&] { m_Manager.getUSB4SwitchPortType(0, 6); }, "Invalid USB4 switch port 6, maxPorts = 5"},
        {"link type past max", [&] { m_Manager.getUSB4SwitchPortLinkType(0, 6); },
         "Invalid USB4 switch port number 6 maxPorts=5"},
        {"lane only", [&] { m_Manager.getUSB4SwitchPortLinkMode(0, 5); },
         "Invalid USB4 swtich port type 2 USB4 HOST INTERFACE"},
        {"not a loop link", [&] { m_Manager.getUSB4SwitchPortOppositePort(0, 1); }, "Invalid link type (0) for port 1"},
        {"nothing connected", [&] { m_Manager.goToUSB4Switch(0, 1); }, "No connected USB4 switches on port 0"},
    };
    for (Refusal const& r : refusals)
        EXPECT_EQ(ThrownText(r.call), r.text) << r.name;

    Report notValid = HostRouter();
    notValid[8] &= 0xFE;
    EXPECT_FALSE(m_Manager.addSwitchToTopologyGraph(notValid.data()));
    Report index14 = HostRouter();
    PutLittleEndian(index14, 8, (14u << 24) | (5u << 8) | (5u << 1) | 1u);
    EXPECT_THROW(m_Manager.addSwitchToTopologyGraph(index14.data()), TEST_STATUS);

    // A second report for a slot replaces its record and counts again.
    USB4_SWITCH* first = m_Manager.getUSB4SwitchFromHandle(0);
    ASSERT_TRUE(m_Manager.addSwitchToTopologyGraph(host.data()));
    EXPECT_EQ(m_Manager.getActualTopologyGraphSize(), 2u);
    EXPECT_FALSE(m_Manager.isValidHandle(first) && m_Manager.getUSB4SwitchFromHandle(0) != first);
    EXPECT_EQ(m_Manager.getUSB4SwitchHandle(nullptr), TopologyManager::INVALID_HANDLE);

    m_Manager.freeTopologyGraph();
    EXPECT_EQ(m_Manager.getUSB4SwitchFromHandle(0), nullptr);
    EXPECT_EQ(ThrownText([&] { m_Manager.getUSB4SwitchMaxPort(0); }), "Invalid USB4 switch handle");
}

} // namespace
