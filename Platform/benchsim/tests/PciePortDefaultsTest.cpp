// What the ports of a tunnelled PCIe link declare and how they reset: 2.5 GT/s
// and ASPM L1 only, the payload size of their router's version, a slot on
// root and downstream ports, LTR, ACS and FPB at 0 after their headers; the
// functions below a tunnel as the operating system leaves them, a secondary
// bus reset hiding and resetting them, a lost link unplugging them; RST and
// Path Enable of the PCIe adapters following the tunnel; a host whose PCIe
// adapters are root ports. Each fault switch breaks what it names beside a
// conforming pass.
#include "PcieTunnelBench.h"

#include <functional>

namespace {

using namespace pcietunnelbench;
using namespace pci_regs;

constexpr std::uint32_t kExpressAt = 0x40;
constexpr std::uint32_t kRootPortDeviceId = 0x9A27;

// The extended capability's register after its header; none without it.
std::optional<std::uint32_t> Extended(const PciFunction& f, std::uint16_t id)
{
    const std::optional<std::uint32_t> at = f.extendedCapability(id);
    if (!at)
        return std::nullopt;
    return f.readDword(*at + kExtendedFirstRegister);
}

// [Host] PCIe down 8
//   1 |
// [Device] PCIe up 8, one endpoint 8086:1234; both routers as given
BenchBuilder WithRouters(RouterSpec host, RouterSpec device)
{
    BenchBuilder builder;
    builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withPcie(kPcie);
    builder.device(0, 1, device).withPcie(kPcie).withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
    return builder;
}

class PciePortDefaults : public PcieLinkTest
{
protected:
    PciFunction Function(PciAddress at) { return Tree().function(at).value(); }
    std::uint32_t Express(PciAddress at, std::uint32_t offset) { return Config(at, kExpressAt + offset); }
    std::uint32_t Cs0(const Route& route) { return Read(route, Space::Adapter, kPcie, model::kProtocolCapability); }
};

TEST_F(PciePortDefaults, TunnelledPortsDeclareWhatATunnelledLinkAllows)
{
    MakeUp();
    for (const PciAddress at : {kHostPort, kDeviceUpstream}) {
        SCOPED_TRACE(at.text());
        EXPECT_EQ(Express(at, kExpLinkCapabilities) & 0xF, 1u) << "Max Link Speed 2.5 GT/s";
        EXPECT_EQ(Express(at, kExpLinkCapabilities) >> 10 & 3, kAspmL1) << "ASPM L1 without L0s";
        EXPECT_EQ(Express(at, kExpDeviceCapabilities) & kExpDeviceCapabilitiesPayloadMask, 0u) << "128 bytes";
        EXPECT_FALSE(Function(at).extendedCapability(kExtendedIdL1PmSubstates));
        EXPECT_EQ(Extended(Function(at), kExtendedIdFpb), 0u) << "FPB on every bridge";
    }
    EXPECT_EQ(Extended(Function(kDeviceUpstream), kExtendedIdLtr), 0u) << "LTR on upstream ports";
    EXPECT_FALSE(Function(kHostPort).extendedCapability(kExtendedIdLtr));
    EXPECT_EQ(Extended(Function(kHostPort), kExtendedIdAcs), 0u) << "ACS on downstream ports";
    EXPECT_FALSE(Function(kDeviceUpstream).extendedCapability(kExtendedIdAcs));
    EXPECT_FALSE(Function(kEndpoint).extendedCapability(kExtendedIdFpb)) << "an endpoint is no bridge";

    EXPECT_NE(Express(kHostPort, 0) & (kExpFlagsSlotImplemented << 16), 0u) << "a slot below a downstream port";
    EXPECT_EQ(Express(kDeviceUpstream, 0) & (kExpFlagsSlotImplemented << 16), 0u);
    SetConfig(kHostPort, kExpressAt + kExpSlotControl, 0);
    EXPECT_EQ(Express(kHostPort, kExpSlotControl) & 0xFFFF, 0u) << "Slot Control writable";
    SetConfig(kHostPort, kExpressAt + kExpSlotControl, 0xFFFF);
    EXPECT_EQ(Express(kHostPort, kExpSlotControl) & 0xFFFF, kExpSlotControlWritable);
}

TEST_F(PciePortDefaults, AVersionTwoRoutersPortsDeclareThePayloadSizeTheBenchGives)
{
    RouterSpec host;
    host.pcie = ChapterLayout(true);
    RouterSpec device;
    device.version = 2;
    device.pcie = ChapterLayout(false);
    device.pcie.maxPayloadSize = 512;
    Make(WithRouters(host, device));
    BringUp();
    Tree().rescan();
    EXPECT_EQ(Express(kDeviceUpstream, kExpDeviceCapabilities) & kExpDeviceCapabilitiesPayloadMask, 2u);
    EXPECT_EQ(Express(kHostPort, kExpDeviceCapabilities) & kExpDeviceCapabilitiesPayloadMask, 0u)
        << "the host keeps its own";
}

struct PortFaultCase
{
    const char* fault;
    std::function<bool(const PciFunction&, std::uint32_t linkCapabilities, std::uint32_t deviceCapabilities)> broken;
};

TEST_F(PciePortDefaults, EachPortFaultChangesWhatThePortsDeclare)
{
    const PortFaultCase cases[] = {
        {"pci_tree.link.max_speed_gen2", [](auto&, std::uint32_t link, auto) { return (link & 0xF) == 2; }},
        {"pci_tree.aspm.l0s_supported", [](auto&, std::uint32_t link, auto) { return (link >> 10 & 3) == kAspmL0sL1; }},
        {"pci_tree.l1ss.present",
         [](const PciFunction& f, auto, auto) { return f.extendedCapability(kExtendedIdL1PmSubstates).has_value(); }},
        {"pci_tree.payload.mps_256",
         [](auto&, auto, std::uint32_t device) { return (device & kExpDeviceCapabilitiesPayloadMask) == 1; }},
        {"pci_tree.fpb.not_default", [](const PciFunction& f, auto, auto) { return Extended(f, kExtendedIdFpb) != 0u; }},
    };
    for (const PortFaultCase& c : cases) {
        for (const char* fault : {static_cast<const char*>(nullptr), c.fault}) {
            SCOPED_TRACE(std::string(c.fault) + (fault ? " on" : " off"));
            MakeUp(fault);
            for (const PciAddress at : {kHostPort, kDeviceUpstream})
                EXPECT_EQ(c.broken(Function(at), Express(at, kExpLinkCapabilities),
                                   Express(at, kExpDeviceCapabilities)),
                          fault != nullptr)
                    << at.text();
        }
    }
}

// The router under test's faults break its switch upstream port alone: the host's ports, the
// host switch's own upstream port and the device's other ports declare what a tunnelled link allows.
TEST_F(PciePortDefaults, EachUpstreamPortFaultChangesTheRouterUnderTestsUpstreamPortAlone)
{
    const PortFaultCase cases[] = {
        {"router.pcie.upstream_link_native",
         [](auto&, std::uint32_t link, auto) { return (link & 0xF) == 2 && (link >> 10 & 3) == kAspmL0sL1; }},
        {"router.pcie.upstream_mps_256",
         [](auto&, auto, std::uint32_t device) { return (device & kExpDeviceCapabilitiesPayloadMask) == 1; }},
    };
    const PciAddress hostUpstream{0, 1, 0, 0};
    const PciAddress endpointPort{0, 4, 1, 0};
    for (const PortFaultCase& c : cases) {
        for (const char* fault : {static_cast<const char*>(nullptr), c.fault}) {
            SCOPED_TRACE(std::string(c.fault) + (fault ? " on" : " off"));
            MakeUp(fault);
            for (const PciAddress at : {kHostPort, hostUpstream, kDeviceUpstream, endpointPort})
                EXPECT_EQ(c.broken(Function(at), Express(at, kExpLinkCapabilities),
                                   Express(at, kExpDeviceCapabilities)),
                          fault != nullptr && at == kDeviceUpstream)
                    << at.text();
        }
    }
}

// Below a tunnel the functions come up configured; a secondary bus reset hides them while it lasts and
// leaves them at power-on, unless a fault keeps them answering or keeps their Command register.
struct SecondaryBusResetCase
{
    const char* fault;
    bool answersDuringReset;
    std::uint32_t commandAfter;
    std::uint32_t ltrAfter;
    std::uint32_t acsAfter;
};

TEST_F(PciePortDefaults, ASecondaryBusResetHidesTheFunctionsBelowAndResetsThem)
{
    const SecondaryBusResetCase cases[] = {
        {nullptr, false, 0, 0, 0},
        {"pci_tree.sbr.answers_during_reset", true, 0, 0, 0},
        {"pci_tree.sbr.command_kept", false, kCommandMemorySpace | kCommandBusMaster, 0, 0},
        {"pci_tree.ltr.not_default", false, 0, 0x10031003, 0},
        {"pci_tree.acs.not_default", false, 0, 0, 0x00010001},
    };
    const PciAddress internalPort{0, 4, 1, 0};
    for (const SecondaryBusResetCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        MakeUp(c.fault);
        EXPECT_EQ(Config(kDeviceUpstream, kCommand) & 0xFFFF, kCommandMemorySpace | kCommandBusMaster)
            << "as the operating system leaves it";
        SetConfig(kHostPort, kInterruptLine, kBridgeControlSecondaryBusReset << 16);
        EXPECT_EQ(Config(kDeviceUpstream, 0) != kAllOnes, c.answersDuringReset);
        SetConfig(kHostPort, kInterruptLine, 0);
        EXPECT_EQ(Config(kDeviceUpstream, 0) & 0xFFFF, model::kVendorId) << "answers again, still listed";
        EXPECT_EQ(Config(kDeviceUpstream, kCommand) & 0xFFFF, c.commandAfter);
        EXPECT_EQ(Extended(Function(kDeviceUpstream), kExtendedIdLtr), c.ltrAfter);
        EXPECT_EQ(Extended(Function(internalPort), kExtendedIdAcs), c.acsAfter);
    }
}

// A link that does not train when the reset ends leaves everything below it gone, until the far
// side comes up anew.
TEST_F(PciePortDefaults, ALinkThatDoesNotTrainAfterTheResetLeavesTheFunctionsBelowGone)
{
    MakeUp("pci_tree.sbr.link_stays_down");
    SetConfig(kHostPort, kInterruptLine, kBridgeControlSecondaryBusReset << 16);
    SetConfig(kHostPort, kInterruptLine, 0);
    EXPECT_EQ(Config(kDeviceUpstream, 0), kAllOnes);
    SetPathEnable(kPcieTunnelHost, false);
    SetPathEnable(kPcieTunnelHost, true);
    Tree().rescan();
    EXPECT_EQ(Config(kDeviceUpstream, 0) & 0xFFFF, model::kVendorId) << "the tunnel set up again trains it";
}

// What comes back after its link was lost is new to the operating system, a rescan between or not.
TEST_F(PciePortDefaults, AFunctionWhoseLinkWasLostIsSetUpAgainWhenFoundAgain)
{
    MakeUp();
    SetConfig(kDeviceUpstream, kCommand, kCommandMemorySpace);
    SetPathEnable(kPcieTunnelHost, false);
    SetPathEnable(kPcieTunnelHost, true);
    Tree().rescan();
    EXPECT_EQ(Config(kDeviceUpstream, kCommand) & 0xFFFF, kCommandMemorySpace | kCommandBusMaster);
    SetConfig(kDeviceUpstream, kCommand, kCommandMemorySpace);
    Tree().rescan();
    EXPECT_EQ(Config(kDeviceUpstream, kCommand) & 0xFFFF, kCommandMemorySpace) << "what it knew keeps its state";
}

TEST_F(PciePortDefaults, RstFollowsTheTunnelAndAStuckRstStaysSet)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.pcie.rst_stuck"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(LaidOut(), fault);
        EXPECT_NE(Cs0(kDevice) & ADP_PCIE_CS_0_RST, 0u) << "tunnel down";
        BringUp();
        EXPECT_EQ((Cs0(kDevice) & ADP_PCIE_CS_0_RST) != 0, fault != nullptr) << "tunnel up";
        EXPECT_EQ((Cs0(kPcieTunnelHost) & ADP_PCIE_CS_0_RST) != 0, fault != nullptr);
        Write(kDevice, Space::Adapter, kPcie, model::kProtocolCapability, Cs0(kDevice) & ~ADP_PCIE_CS_0_RST);
        EXPECT_EQ((Cs0(kDevice) & ADP_PCIE_CS_0_RST) != 0, fault != nullptr) << "read-only";
    }
}

TEST_F(PciePortDefaults, ALostLinkClearsPathEnableOfTheParentsPcieAdapterUnlessTheFaultKeepsIt)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.pcie.path_enable_kept"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(LaidOut(), fault);
        BringUp();
        m_Bench.fabric().unplug(kDevice);
        EXPECT_EQ((Cs0(kPcieTunnelHost) & ADP_PROTOCOL_CS_0_ENABLE) != 0, fault != nullptr);
        EXPECT_EQ(Get(Cs0(kPcieTunnelHost), ADP_PCIE_CS_0_LTSSM_MASK), PCIE_LTSSM_DETECT);
        EXPECT_NE(Cs0(kPcieTunnelHost) & ADP_PCIE_CS_0_RST, 0u);
    }
}

// [Host] PCIe down 8 as root port 0000:00:07.0 (9a27), chapter 11 layout
//   1 |
// [Device] PCIe up 8, its switch directly below the root port
TEST_F(PciePortDefaults, AHostMayTakeItsPcieAdaptersAsRootPorts)
{
    RouterSpec host;
    host.pcie = ChapterLayout(true);
    host.pcie.rootPorts = true;
    host.pcie.rootPortDevice = kRootPortDeviceId;
    RouterSpec device;
    device.pcie = ChapterLayout(false);
    device.pcie.switchDevice = 0x15EF;
    Make(WithRouters(host, device));
    const PciAddress rootPort{0, 0, model::kPcieRootPortDevice, 0};
    const PciFunction port = Function(rootPort);
    EXPECT_EQ(port.kind(), PciFunctionKind::RootPort);
    EXPECT_EQ(port.readDword(0) >> 16, kRootPortDeviceId);
    EXPECT_EQ(port.expressCapability(), kExpressAt) << "the router's layout";
    EXPECT_EQ(port.readDword(kExpressAt + kExpLinkCapabilities) & 0xF, 1u);
    EXPECT_EQ(Extended(port, kExtendedIdAcs), 0u);
    EXPECT_FALSE(Listed("0000:01:00.0"));
    BringUp();
    EXPECT_TRUE(Listed("0000:01:00.0")) << "the device's switch right below";
    EXPECT_EQ(Function(PciAddress{0, 1, 0, 0}).readDword(0) >> 16, 0x15EFu) << "the bench's switch device ID";
    const OperationResult mapping = m_Bench.client().operation(kPcieTunnelHost, RouterOpcode::GetPcieDownstreamEntryMapping, 0);
    ASSERT_TRUE(mapping.completed);
    EXPECT_EQ(Get(mapping.data[1], PCIE_MAPPING_NON_FPB_ID_MASK), 0x0038u) << "00:07.0";
}

TEST(PciHostBridge, ACapabilityListWithoutAPciExpressCapabilityWhenTheBenchGivesOne)
{
    PciFunctionSpec spec;
    spec.kind = PciFunctionKind::HostBridge;
    EXPECT_EQ(PciFunction(spec).readDword(kCapabilitiesPointer) & 0xFF, 0u) << "none by default";
    spec.capabilityList = true;
    const PciFunction bridge(spec);
    EXPECT_NE(bridge.readDword(kCommand) & (std::uint32_t{kStatusCapabilitiesList} << 16), 0u);
    const std::uint32_t at = bridge.readDword(kCapabilitiesPointer) & 0xFF;
    EXPECT_EQ(bridge.readDword(at) & 0xFFFF, kCapabilityIdVendorSpecific) << "the only entry";
    EXPECT_FALSE(bridge.expressCapability());
}

TEST(PciCapabilityLayout, CapabilitiesThatOverlapOrLeaveTheSpaceAreRefusedNamingBoth)
{
    const struct
    {
        PciCapabilityPlaces places;
        PciCapabilityKind which;
        const char* text;
    } cases[] = {
        {{0x40, 0x70, std::nullopt}, PciCapabilityKind::PowerManagement,
         "the power management capability at 0x70 overlaps the PCI Express capability at 0x40"},
        {{0xD0, std::nullopt, std::nullopt}, PciCapabilityKind::Express,
         "the PCI Express capability at 0xD0 leaves the configuration space (it takes 0x3C bytes)"},
        {{0x40, 0x80, 0x84}, PciCapabilityKind::Msi, "the MSI capability at 0x84 overlaps the power management "
                                                     "capability at 0x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)LayOutCapabilities(c.places);
            ADD_FAILURE() << "accepted";
        } catch (const PciLayoutError& error) {
            EXPECT_EQ(error.which(), c.which);
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    const PciCapabilityLayout free = LayOutCapabilities({0x40, std::nullopt, 0x90});
    EXPECT_EQ(free.powerManagement, 0x7Cu) << "the first place free after the PCI Express capability";
}

} // namespace
