// PCIe tunnelled through the fabric: the switch of a device router appears
// in the host's PCI tree at the first rescan after its tunnel is up and goes
// at the first rescan after it is down; the PCIe adapters' LTSSM field; the
// downstream entry mapping naming the host's port; the faults that keep the
// tunnel down; the capability layout a bench gives the router's functions;
// the tunnelled link's states (Link Disable, Retrain Link, ASPM L1 and
// traffic) and the faults that break them.
#include "PcieTunnelBench.h"

namespace {

using namespace pcietunnelbench;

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

TEST_F(PcieLinkTest, RouterFunctionsTakeTheirCapabilityLayoutFromTheBench)
{
    MakeUp();
    for (PciAddress at : {kHostPort, kDeviceUpstream, kEndpoint}) {
        SCOPED_TRACE(at.text());
        EXPECT_EQ(Config(at, pci_regs::kCapabilitiesPointer) & 0xFF, 0x40u);
        EXPECT_EQ(Config(at, 0x40) & 0xFF, pci_regs::kCapabilityIdExpress);
        EXPECT_EQ((Config(at, 0x40 + pci_regs::kExpLinkCapabilities) >> 10) & 3, pci_regs::kAspmL1)
            << "ASPM L1 without L0s";
        EXPECT_EQ(Config(at, 0x100), 0x13010001u) << "AER, version 1, PTM next";
        EXPECT_EQ(Config(at, kPtmAt) & 0x000FFFFF, 0x0001001Fu) << "PTM, version 1, last";
        EXPECT_EQ(Config(at, kPtmAt + pci_regs::kPtmCapability) & 3, 3u) << "requester and responder";
    }
    EXPECT_EQ(Config(kHostPort, kPtmAt + pci_regs::kPtmControl), pci_regs::kPtmEnable) << "the host's come up enabled";
    EXPECT_EQ(Config(kDeviceUpstream, kPtmAt + pci_regs::kPtmControl), 0u);
    SetConfig(kDeviceUpstream, kPtmAt + pci_regs::kPtmControl, pci_regs::kPtmEnable | pci_regs::kPtmRootSelect);
    EXPECT_EQ(Config(kDeviceUpstream, kPtmAt + pci_regs::kPtmControl), 3u) << "Enable and Root Select writable";
    EXPECT_TRUE(Logged("PTM enabled at both ends"));
    EXPECT_EQ(Config(PciAddress{0, 0, 7, 0}, 0x60 + pci_regs::kExpLinkCapabilities) >> 10 & 3, pci_regs::kAspmL0sL1)
        << "the platform's root port keeps its own layout and ASPM support";
}

TEST_F(PcieLinkTest, AnIdleLinkWithAspmL1EntersL1AndTrafficTakesItOut)
{
    MakeUp();
    Idle();
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0) << "ASPM L1 not enabled";
    SetConfig(kHostPort, kLinkControl, pci_regs::kExpLinkControlAspmL1);
    Idle();
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L1);
    EXPECT_EQ(Ltssm(kDevice), PCIE_LTSSM_L1) << "both ends report the link";
    EXPECT_NE(Config(kEndpoint, 0), 0xDEADBEEF) << "a request below the port";
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0);
    Idle();
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L1);
    const Clock::time_point from = Clock::now() + std::chrono::seconds(1);
    Tree().sendTraffic(kHostPort, from, std::chrono::seconds(2));
    m_Bench.clock().advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0) << "while the test's traffic runs";
    m_Bench.clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L1);
    EXPECT_TRUE(Logged("PCIe link below 0000:02:01.0 now L1"));
    EXPECT_TRUE(Logged("PCIe link below 0000:02:01.0 now L0 (traffic)"));
}

TEST_F(PcieLinkTest, LinkDisableTakesTheLinkDownAndClearingItTrainsItBack)
{
    MakeUp();
    SetConfig(kHostPort, kLinkControl, pci_regs::kExpLinkControlLinkDisable);
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_DISABLED);
    EXPECT_EQ(Config(kEndpoint, 0), 0xFFFFFFFFu) << "the functions below stop answering";
    SetConfig(kHostPort, kLinkControl, 0);
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0) << "at once";
    EXPECT_EQ(Config(kEndpoint, 0), 0x12348086u);
    SetConfig(kHostPort, kLinkControl, pci_regs::kExpLinkControlRetrainLink);
    EXPECT_EQ(Ltssm(kPcieTunnelHost), PCIE_LTSSM_L0);
    EXPECT_TRUE(Logged("now Disabled (Link Disable set)"));
    EXPECT_TRUE(Logged("retrained (Retrain Link)"));
}

struct LinkFaultCase {
    const char* fault;
    std::uint32_t linkControl;
    std::uint32_t ltssm;
    bool endpointAnswers;
};

TEST_F(PcieLinkTest, EachLinkFaultBreaksWhatItNames)
{
    const LinkFaultCase cases[] = {
        {"pci_tree.link.disable_ignored", pci_regs::kExpLinkControlLinkDisable, PCIE_LTSSM_L0, true},
        {"pci_tree.link.retrain_stays_down", pci_regs::kExpLinkControlRetrainLink, PCIE_LTSSM_DETECT, false},
        {"router.pcie.l1_never_entered", pci_regs::kExpLinkControlAspmL1, PCIE_LTSSM_L0, true},
    };
    for (const LinkFaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        MakeUp(c.fault);
        SetConfig(kHostPort, kLinkControl, c.linkControl);
        Idle();
        EXPECT_EQ(Ltssm(kPcieTunnelHost), c.ltssm);
        EXPECT_EQ(Config(kEndpoint, 0) != 0xFFFFFFFF, c.endpointAnswers);
    }
}

TEST_F(PcieLinkTest, ATbt3CompatibleLinkEntersL1OnlyWithTheUsb4SidebandChannelAtBothEnds)
{
    for (const SidebandChannel channel : {SidebandChannel::Usb4, SidebandChannel::Tbt3}) {
        RouterSpec tbt3;
        tbt3.variant = RouterVariant::Tbt3;
        tbt3.sideband = channel;
        MakeUp(nullptr, tbt3);
        SetConfig(kHostPort, kLinkControl, pci_regs::kExpLinkControlAspmL1);
        Idle();
        EXPECT_EQ(Ltssm(kPcieTunnelHost), channel == SidebandChannel::Usb4 ? PCIE_LTSSM_L1 : PCIE_LTSSM_L0);
    }
}

TEST_F(PcieLinkTest, FunctionFaultsChangeWhatTheRegistersSay)
{
    MakeUp("pci_tree.ptm.no_responder");
    EXPECT_EQ(Config(kDeviceUpstream, kPtmAt + pci_regs::kPtmCapability) & 3, 1u) << "a switch port: requester only";
    EXPECT_EQ(Config(kEndpoint, kPtmAt + pci_regs::kPtmCapability) & 3, 3u) << "an endpoint keeps its roles";

    MakeUp("pci_tree.ptm.root_select_ignored");
    SetConfig(kDeviceUpstream, kPtmAt + pci_regs::kPtmControl, pci_regs::kPtmEnable | pci_regs::kPtmRootSelect);
    EXPECT_EQ(Config(kDeviceUpstream, kPtmAt + pci_regs::kPtmControl), pci_regs::kPtmEnable);

    MakeUp("pci_tree.aer.bad_tlp");
    Config(kEndpoint, 0);
    EXPECT_EQ(Config(kHostPort, 0x100 + pci_regs::kAerCorrectableStatus), pci_regs::kAerCorrectableBadTlp);
    SetConfig(kHostPort, 0x100 + pci_regs::kAerCorrectableStatus, pci_regs::kAerCorrectableBadTlp);
    EXPECT_EQ(Config(kHostPort, 0x100 + pci_regs::kAerCorrectableStatus), 0u) << "write 1 to clear";

    MakeUp("router.pcie.foreign_ids");
    EXPECT_EQ(Config(kHostPort, 0) & 0xFFFF, model::kForeignVendorId);
    EXPECT_EQ(Config(kEndpoint, 0) & 0xFFFF, model::kForeignVendorId);
}

} // namespace
