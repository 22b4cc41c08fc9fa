// USB3 tunnelled through the fabric: the host controller's bandwidth handshake on the host
// router's USB3 Down adapter, the USB 3.2 link of the xHCI's root port that comes up only while
// the tunnel is whole, CS_4 following that link, Get Container-ID from a hub router's internal
// hub, and the faults that break each.
#include <gtest/gtest.h>

#include "RouterClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RouterOperationRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/Usb3AdapterRegisters.h"
#include "benchsim/xhci/XhciController.h"

#include <chrono>
#include <functional>

namespace {

using fabric::Route;
using fabric::Space;
using fabric::regs::RouterOpcode;

const Route kUsb3Host{};
const Route kUsb3Device{1};
const PciAddress kUsb3Xhci{0, 0, 0x0d, 0};
constexpr std::uint8_t kUsb3Lane = 1;
constexpr std::uint8_t kUsb3HostDown = 6;
constexpr std::uint8_t kUsb3DeviceUp = 5;
constexpr std::uint8_t kUsb3DeviceDown = 6;
constexpr std::uint16_t kUsb3Hop8 = 2 * 8;
constexpr std::uint32_t kUsb3PortscOffset = 0x400; // USB 3 root port 1: the controller has no USB 2 ports
constexpr std::uint32_t kPortscConnected = 1u << 0;
constexpr std::uint32_t kPortscPower = 1u << 9;
constexpr std::uint32_t kPortscLinkStateMask = 0xFu << 5;
constexpr std::uint32_t kPlsU0 = 0;
constexpr std::uint32_t kPlsRxDetect = 5;
// Longer than the xHCI takes to train a link and the host controller to answer.
constexpr auto kUsb3Settle = std::chrono::milliseconds(50);

// [xHCI 0000:00:0d.0] USB 3 root ports 1 and 2
// [Host]   USB3 Down 6 (root port 1), consumed bandwidth 0x123 up, 0x456 down
//   1 |
// [Device] USB3 Up 5 (Gen 2x1), behind it `device`; USB3 Down 6 when it is a hub
BenchBuilder Usb3Fabric(UsbDeviceSpec device, bool deviceDual = false)
{
    XhciControllerConfig xhci;
    xhci.pci = kUsb3Xhci;
    xhci.usb2Ports = 0;
    xhci.usb3Ports = 2;
    const bool hub = device.kind == UsbDeviceKind::Hub;
    BenchBuilder builder;
    builder.xhci(xhci).host().version(2).withUsb3(kUsb3HostDown).usb3RootPortsOf(kUsb3Xhci);
    fabric::ProtocolAdapterSpec& hostDown = builder.last<fabric::FabricPart>()->spec.hostRouter.adapters.back();
    hostDown.consumedUpstream = 0x123;
    hostDown.consumedDownstream = 0x456;
    builder.device(0, kUsb3Lane).version(2).withUsb3(kUsb3DeviceUp);
    if (!deviceDual)
        builder.usb3SingleLane();
    if (hub)
        builder.withUsb3Down(kUsb3DeviceDown);
    builder.usb3Device(std::move(device));
    return builder;
}

class Usb3TunnelTest : public ::testing::Test
{
protected:
    void Make(BenchBuilder builder, const char* fault = nullptr)
    {
        m_Bench.make(builder, fault);
        m_Bench.control().enumerate(kUsb3Device);
        m_Bench.clock().advance(fabric::model::kRouterReadyTime);
        // The xHCI's driver powers its ports.
        ASSERT_TRUE(m_Bench.bench().find<XhciController>()->writeRegister(1, kUsb3PortscOffset, kPortscPower));
    }
    void Make(const char* fault = nullptr) { Make(Usb3Fabric(UsbDeviceSpec::Compliance(UsbSpeed::Gen2x1)), fault); }

    std::uint32_t Read(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address)
    {
        return m_Bench.control().readDword(route, space, adapter, address).value();
    }
    void Write(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address, std::uint32_t value)
    {
        ASSERT_TRUE(m_Bench.control().writeDword(route, space, adapter, address, value));
    }
    std::uint32_t Usb3(const Route& route, std::uint8_t adapter, std::uint16_t dword)
    {
        return Read(route, Space::Adapter, adapter, static_cast<std::uint16_t>(fabric::model::kProtocolCapability + dword));
    }
    void SetUsb3(const Route& route, std::uint8_t adapter, std::uint16_t dword, std::uint32_t value)
    {
        Write(route, Space::Adapter, adapter, static_cast<std::uint16_t>(fabric::model::kProtocolCapability + dword), value);
    }
    void Hop(const Route& route, std::uint8_t from, std::uint8_t to, std::uint32_t outputHop = 8)
    {
        Write(route, Space::Path, from, kUsb3Hop8,
              fabric::regs::PATH_CS_0_VALID | fields::Make(fabric::regs::PATH_CS_0_OUTPUT_ADAPTER_MASK, to) | outputHop);
    }
    void SetPathEnable(const Route& route, std::uint8_t adapter, bool on)
    {
        const std::uint32_t first = Usb3(route, adapter, fabric::regs::ADP_USB3_CS_0);
        SetUsb3(route, adapter, fabric::regs::ADP_USB3_CS_0,
                on ? first | fabric::regs::ADP_USB3_CS_0_PATH_ENABLE : first & ~fabric::regs::ADP_USB3_CS_0_PATH_ENABLE);
    }
    // What a connection manager does to set the tunnel up, but the host's Path Enable.
    void Entries()
    {
        Write(kUsb3Device, Space::Router, 0, fabric::regs::ROUTER_CS_5,
              Read(kUsb3Device, Space::Router, 0, fabric::regs::ROUTER_CS_5) | fabric::regs::ROUTER_CS_5_UTO);
        Hop(kUsb3Host, kUsb3HostDown, kUsb3Lane);
        Hop(kUsb3Host, kUsb3Lane, kUsb3HostDown);
        Hop(kUsb3Device, kUsb3Lane, kUsb3DeviceUp);
        Hop(kUsb3Device, kUsb3DeviceUp, kUsb3Lane);
        SetPathEnable(kUsb3Device, kUsb3DeviceUp, true);
    }
    void BringUp()
    {
        Entries();
        SetPathEnable(kUsb3Host, kUsb3HostDown, true);
        m_Bench.clock().advance(kUsb3Settle);
    }
    std::uint32_t RootPort()
    {
        std::uint32_t value = 0;
        EXPECT_TRUE(m_Bench.bench().find<XhciController>()->readRegister(1, kUsb3PortscOffset, value));
        return value;
    }
    std::uint32_t Handshake(std::uint32_t cs2)
    {
        SetUsb3(kUsb3Host, kUsb3HostDown, fabric::regs::ADP_USB3_CS_2, cs2);
        return Usb3(kUsb3Host, kUsb3HostDown, fabric::regs::ADP_USB3_CS_1) & fabric::regs::ADP_USB3_CS_1_HCA;
    }

    RouterBench m_Bench;
};

TEST_F(Usb3TunnelTest, TheHostControllerAcknowledgesARequestAWhileAfterItIsSetAndClearedAndReportsItsBandwidth)
{
    using namespace fabric::regs;
    struct HandshakeCase
    {
        const char* fault;
        bool setAfterRequest;
        bool clearedAfterWithdrawal;
    };
    const HandshakeCase cases[] = {
        {nullptr, true, true},
        {"router.usb3.hca_never_set", false, true},
        {"router.usb3.hca_stuck", true, false},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        Make(c.fault);
        EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_1), 0x00456123u) << "consumed, no acknowledgement";
        EXPECT_EQ(Handshake(ADP_USB3_CS_2_CMR | 0x894989), 0u) << "not at once";
        EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_2), ADP_USB3_CS_2_CMR | 0x894989) << "allocated";
        m_Bench.clock().advance(kUsb3Settle);
        EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_1) != 0x00456123u, c.setAfterRequest);
        EXPECT_EQ(Handshake(0x894989) != 0, c.setAfterRequest) << "still set at the withdrawal";
        m_Bench.clock().advance(kUsb3Settle);
        EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_1) & ADP_USB3_CS_1_HCA,
                  c.clearedAfterWithdrawal ? 0u : ADP_USB3_CS_1_HCA);
    }
}

TEST_F(Usb3TunnelTest, OnlyTheHostRoutersUsb3DownAdapterHasWritableBandwidth)
{
    using namespace fabric::regs;
    Make();
    SetUsb3(kUsb3Device, kUsb3DeviceUp, ADP_USB3_CS_2, ADP_USB3_CS_2_CMR | 0x894989);
    EXPECT_EQ(Usb3(kUsb3Device, kUsb3DeviceUp, ADP_USB3_CS_2), 0u);
    m_Bench.clock().advance(kUsb3Settle);
    EXPECT_EQ(Usb3(kUsb3Device, kUsb3DeviceUp, ADP_USB3_CS_1), 0u) << "no host controller behind it";
}

TEST_F(Usb3TunnelTest, ConsumedBandwidthAboveTheAllocationIsAFault)
{
    using namespace fabric::regs;
    Make("router.usb3.consumed_above_allocated");
    SetUsb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_2, 0x894989);
    EXPECT_EQ(fields::Get(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_1), ADP_USB3_CS_1_CONSUMED_UP_MASK), 0x98Au);
}

TEST_F(Usb3TunnelTest, TheRootPortsLinkComesUpWhileTheTunnelIsWholeAndCs4FollowsIt)
{
    using namespace fabric::regs;
    Make();
    EXPECT_EQ(RootPort() & kPortscConnected, 0u) << "the cable is out until the tunnel is up";
    const std::uint32_t idle = Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_4);
    EXPECT_EQ(idle & ADP_USB3_CS_4_ULV, 0u);
    EXPECT_EQ(fields::Get(idle, ADP_USB3_CS_4_PLS_MASK), kPlsRxDetect);
    EXPECT_EQ(fields::Get(idle, ADP_USB3_CS_4_MSLR_MASK), USB3_RATE_GEN2X2);

    Entries();
    m_Bench.clock().advance(kUsb3Settle);
    EXPECT_EQ(RootPort() & kPortscConnected, 0u) << "the host's Path Enable is still clear";

    SetPathEnable(kUsb3Host, kUsb3HostDown, true);
    m_Bench.clock().advance(kUsb3Settle);
    EXPECT_NE(RootPort() & kPortscConnected, 0u);
    EXPECT_EQ(fields::Get(RootPort(), kPortscLinkStateMask), kPlsU0);
    for (const auto& [route, adapter] : {std::pair{kUsb3Host, kUsb3HostDown}, std::pair{kUsb3Device, kUsb3DeviceUp}}) {
        const std::uint32_t cs4 = Usb3(route, adapter, ADP_USB3_CS_4);
        EXPECT_NE(cs4 & ADP_USB3_CS_4_ULV, 0u);
        EXPECT_EQ(fields::Get(cs4, ADP_USB3_CS_4_PLS_MASK), kPlsU0);
        EXPECT_EQ(fields::Get(cs4, ADP_USB3_CS_4_ALR_MASK), USB3_RATE_GEN2X1) << "the lower of both ends";
    }
    SetUsb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_4, 0);
    EXPECT_NE(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_4) & ADP_USB3_CS_4_ULV, 0u) << "read-only";

    SetPathEnable(kUsb3Device, kUsb3DeviceUp, false);
    m_Bench.clock().advance(kUsb3Settle);
    EXPECT_EQ(RootPort() & kPortscConnected, 0u) << "torn down";
    EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_4) & ADP_USB3_CS_4_ULV, 0u);
}

TEST_F(Usb3TunnelTest, EntriesThatDoNotMeetAcrossTheLinkOrTunnellingOffKeepTheLinkDown)
{
    struct BrokenTunnel
    {
        const char* name;
        std::function<void()> breakIt;
    };
    const BrokenTunnel cases[] = {
        {"the host's lane entry leads to another HopID", [this] { Hop(kUsb3Host, kUsb3HostDown, kUsb3Lane, 9); }},
        {"the device's entry is not valid", [this] { Write(kUsb3Device, Space::Path, kUsb3DeviceUp, kUsb3Hop8, 0); }},
        {"USB3 tunnelling off in the device router",
         [this] { Write(kUsb3Device, Space::Router, 0, fabric::regs::ROUTER_CS_5, 0); }},
    };
    for (const BrokenTunnel& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        BringUp();
        ASSERT_NE(RootPort() & kPortscConnected, 0u);
        c.breakIt();
        m_Bench.clock().advance(kUsb3Settle);
        EXPECT_EQ(RootPort() & kPortscConnected, 0u);
    }
}

TEST_F(Usb3TunnelTest, BothEndsAtGen2x2TrainADualLaneLink)
{
    Make(Usb3Fabric(UsbDeviceSpec::Compliance(UsbSpeed::Gen2x2), true));
    BringUp();
    EXPECT_EQ(fields::Get(Usb3(kUsb3Device, kUsb3DeviceUp, fabric::regs::ADP_USB3_CS_4), fabric::regs::ADP_USB3_CS_4_ALR_MASK),
              fabric::regs::USB3_RATE_GEN2X2);
}

TEST_F(Usb3TunnelTest, AHubRouterAnswersGetContainerIdWithItsInternalHubsLowByteFirst)
{
    struct ContainerCase
    {
        const char* fault;
        bool supported;
        std::uint32_t lastDword;
    };
    // The internal hub's ID: "NorvaneH", then the router's route (1) low byte first.
    const ContainerCase cases[] = {
        {nullptr, true, 0x00000000},
        {"router.container_id.mismatch", true, 0xFF000000},
        {"router.container_id.unsupported", false, 0},
    };
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        Make(Usb3Fabric(UsbDeviceSpec::Hub(2, UsbSpeed::Gen2x1)), c.fault);
        const OperationResult host = m_Bench.client().operation(kUsb3Host, RouterOpcode::GetContainerId, 0);
        ASSERT_TRUE(host.completed);
        EXPECT_TRUE(host.notSupported()) << "no USB 3.2 hub behind the host router";
        const OperationResult hub = m_Bench.client().operation(kUsb3Device, RouterOpcode::GetContainerId, 0);
        ASSERT_TRUE(hub.completed);
        EXPECT_EQ(hub.notSupported(), !c.supported);
        if (!c.supported)
            continue;
        EXPECT_EQ(hub.data[0], 0x76726F4Eu) << "\"Norv\"";
        EXPECT_EQ(hub.data[1], 0x48656E61u) << "\"aneH\"";
        EXPECT_EQ(hub.data[2], 0x00000001u);
        EXPECT_EQ(hub.data[3], c.lastDword);
    }
}

} // namespace
