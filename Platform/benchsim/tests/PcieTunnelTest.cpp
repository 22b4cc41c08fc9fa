// PCIe tunnelled through the fabric: the switch of a device router appears
// in the host's PCI tree at the first rescan after its tunnel is up and goes
// at the first rescan after it is down; the PCIe adapters' LTSSM field; the
// downstream entry mapping naming the host's port; and the faults that keep
// the tunnel down.
#include <gtest/gtest.h>

#include <algorithm>

#include "RouterClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/pci/PciTree.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Get;
using fields::Make;

const Route kPcieTunnelHost{};
const Route kDevice{1};
constexpr std::uint8_t kLane = 1;
constexpr std::uint8_t kPcie = 8;
constexpr std::uint16_t kHop8 = 2 * 8;

PciAddress At(const char* text)
{
    return PciAddress::Parse(text).value();
}

// [Host] PCIe down 8
//   1 |
// [Device] PCIe up 8, one endpoint 8086:1234
BenchBuilder Tunnelled()
{
    BenchBuilder builder;
    builder.host().withPcie(kPcie).device(0, 1).withPcie(kPcie).withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
    return builder;
}

class PcieTunnelTest : public ::testing::Test
{
protected:
    void Make(const char* fault = nullptr)
    {
        BenchBuilder builder = Tunnelled();
        m_Bench.make(builder, fault);
        m_Bench.control().enumerate(kDevice);
        m_Bench.clock().advance(model::kRouterReadyTime);
    }

    PciTree& Tree() { return PciTree::Of(m_Bench.bench()); }
    bool Listed(const char* at)
    {
        const std::vector<PciAddress> listed = Tree().rescan();
        return std::find(listed.begin(), listed.end(), At(at)) != listed.end();
    }
    std::uint32_t Read(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address)
    {
        return m_Bench.control().readDword(route, space, adapter, address).value();
    }
    void Write(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address, std::uint32_t value)
    {
        ASSERT_TRUE(m_Bench.control().writeDword(route, space, adapter, address, value));
    }
    std::uint32_t Ltssm(const Route& route)
    {
        return Get(Read(route, Space::Adapter, kPcie, model::kProtocolCapability), ADP_PCIE_CS_0_LTSSM_MASK);
    }
    void Hop(const Route& route, std::uint8_t from, std::uint8_t to)
    {
        Write(route, Space::Path, from, kHop8,
              PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, to) | 8);
    }
    void SetPathEnable(const Route& route, bool on)
    {
        const std::uint32_t first = Read(route, Space::Adapter, kPcie, model::kProtocolCapability);
        Write(route, Space::Adapter, kPcie, model::kProtocolCapability,
              on ? first | ADP_PROTOCOL_CS_0_ENABLE : first & ~ADP_PROTOCOL_CS_0_ENABLE);
    }
    // What a connection manager does to bring the tunnel up.
    void BringUp()
    {
        Write(kDevice, Space::Router, 0, ROUTER_CS_5, Read(kDevice, Space::Router, 0, ROUTER_CS_5) | ROUTER_CS_5_PTO);
        Hop(kPcieTunnelHost, kPcie, kLane);
        Hop(kPcieTunnelHost, kLane, kPcie);
        Hop(kDevice, kLane, kPcie);
        Hop(kDevice, kPcie, kLane);
        SetPathEnable(kDevice, true);
        SetPathEnable(kPcieTunnelHost, true);
    }

    RouterBench m_Bench;
};

TEST_F(PcieTunnelTest, TheSwitchAppearsAtTheRescanAfterTheTunnelIsUpAndGoesAfterItIsDown)
{
    Make();
    EXPECT_TRUE(Listed("0000:00:07.0")) << "the root port";
    EXPECT_TRUE(Listed("0000:01:00.0")) << "the host router's switch";
    EXPECT_TRUE(Listed("0000:02:01.0")) << "the port of PCIe adapter 8";
    EXPECT_FALSE(Listed("0000:03:00.0")) << "the tunnel is down";
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_DETECT);
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_DETECT);

    BringUp();
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0);
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_L0);
    const std::optional<PciFunction> upstream = Tree().function(At("0000:03:00.0"));
    ASSERT_TRUE(upstream);
    EXPECT_EQ(upstream->kind(), PciFunctionKind::UpstreamPort);
    EXPECT_TRUE(Listed("0000:03:00.0")) << "the device router's switch";
    EXPECT_TRUE(Listed("0000:04:01.0")) << "its endpoint's port";
    EXPECT_TRUE(Listed("0000:05:00.0")) << "its endpoint";
    EXPECT_EQ(Tree().function(At("0000:05:00.0"))->readDword(0), 0x12348086u);

    SetPathEnable(kPcieTunnelHost, false);
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_DETECT);
    EXPECT_FALSE(Listed("0000:05:00.0")) << "gone at the next rescan";
    EXPECT_FALSE(Listed("0000:03:00.0"));
}

TEST_F(PcieTunnelTest, TheMappingNamesTheHostPortOfTheAdapter)
{
    Make();
    const OperationResult result = m_Bench.client().operation(kPcieTunnelHost, RouterOpcode::GetPcieDownstreamEntryMapping, 0);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(Get(result.data[0], PCIE_MAPPING_ADAPTER_MASK), kPcie);
    EXPECT_EQ(Get(result.data[1], PCIE_MAPPING_NON_FPB_ID_MASK), 0x0208u) << "02:01.0";
    EXPECT_EQ(Get(result.data[1], PCIE_MAPPING_FPB_ID_MASK), 0x0100u) << "01:00.0";
}

TEST_F(PcieTunnelTest, TheLtssmFieldIsReadOnly)
{
    Make();
    Write(kPcieTunnelHost, Space::Adapter, kPcie, model::kProtocolCapability, ADP_PCIE_CS_0_LTSSM_MASK);
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_DETECT);
}

TEST_F(PcieTunnelTest, AStuckLtssmKeepsTheTunnelDown)
{
    Make("router.pcie.ltssm_stuck");
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_POLLING);
    BringUp();
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_POLLING);
    EXPECT_FALSE(Listed("0000:03:00.0"));
}

TEST_F(PcieTunnelTest, TunnellingEnableBitsThatClearKeepTheTunnelDown)
{
    Make("router.tunneling.enable_clears");
    BringUp();
    EXPECT_EQ(Read(kDevice, Space::Router, 0, ROUTER_CS_5) & (ROUTER_CS_5_PTO | ROUTER_CS_5_UTO), 0u);
    EXPECT_FALSE(Listed("0000:03:00.0"));
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_DETECT);
}

} // namespace
