// USB3 tunnelled through the fabric: the host controller's bandwidth handshake on the host
// router's USB3 Down adapter, the USB 3.2 link of the xHCI's root port that comes up only while
// the tunnel is whole, CS_4 following that link, Get Container-ID from a hub router's internal
// hub, what the link's trainings and transfers leave in the trace, and the faults that break each.
#include <gtest/gtest.h>

#include "RouterClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RouterOperationRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/Usb3AdapterRegisters.h"
#include "benchsim/fabric/Usb3TunnelTrace.h"
#include "benchsim/xhci/XhciController.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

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
constexpr std::uint32_t kPortscEnabled = 1u << 1;
constexpr std::uint32_t kPortscPower = 1u << 9;
constexpr std::uint32_t kPortscWarmReset = 1u << 31;
constexpr std::uint32_t kPortscLinkStateMask = 0xFu << 5;
constexpr std::uint32_t kPlsU0 = 0;
constexpr std::uint32_t kPlsRxDetect = 5;
constexpr std::uint32_t kPlsPolling = 7;
constexpr std::uint8_t kGen2x1SpeedId = 6;
constexpr std::uint8_t kBulkOut = 0x01;
constexpr std::uint8_t kBulk = 2;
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

    // The tunnelled packets the trace holds from `from`, in their order.
    std::vector<fabric::Usb3TunneledPacket> Traced(std::uint64_t from = 0)
    {
        std::vector<fabric::Usb3TunneledPacket> packets;
        for (const BenchEvent& event : m_Bench.bench().events().events(from))
            if (std::optional<fabric::Usb3TunneledPacket> packet = fabric::DecodeUsb3Packet(event))
                packets.push_back(std::move(*packet));
        return packets;
    }
    static unsigned Count(const std::vector<fabric::Usb3TunneledPacket>& packets, PacketDirection direction,
                          fabric::Usb3Construct construct)
    {
        unsigned count = 0;
        for (const fabric::Usb3TunneledPacket& packet : packets)
            for (const fabric::Usb3ConstructRecord& record : packet.constructs)
                count += packet.direction == direction && record.construct == construct ? 1 : 0;
        return count;
    }
    // The device behind the tunnel addressed and configured: its bulk OUT endpoint.
    std::uint32_t BulkOut()
    {
        XhciController& xhci = *m_Bench.bench().find<XhciController>();
        const std::uint8_t slot = xhci.enableSlot();
        std::uint8_t address = 0;
        EXPECT_TRUE(xhci.addressDevice(slot, {1, kGen2x1SpeedId, 0, 0, 0, 512}, false, address));
        m_Ep0 = xhci.openEndpoint(slot, BenchXhciEndpoint{});
        EXPECT_EQ(xhci.control(m_Ep0, {0x00, 9, 1, 0, 0}, nullptr, 0).outcome, bench_xhci::Completed)
            << "SET_CONFIGURATION 1";
        return xhci.openEndpoint(slot, {kBulkOut, kBulk, 1024, 0, 0, 0, 0, 0});
    }
    BenchXhciCompletion Write(std::uint32_t handle, std::uint32_t bytes)
    {
        std::vector<std::uint8_t> data(bytes, 0x5A);
        return m_Bench.bench().find<XhciController>()->transfer(handle, data.data(), bytes);
    }

    RouterBench m_Bench;
    std::uint32_t m_Ep0 = 0;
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

TEST_F(Usb3TunnelTest, EachTrainingTunnelsBothEndsOrderedSetsUnlessTheDownAdapterDropsItsTs1)
{
    using fabric::Usb3Construct;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.usb3.polling_ts1_dropped"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        BringUp();
        const std::vector<fabric::Usb3TunneledPacket> trace = Traced();
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::Ts1), fault ? 0u : 1u);
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::Ts2), 1u);
        EXPECT_EQ(Count(trace, PacketDirection::Upstream, Usb3Construct::Ts1), 1u) << "the device's own";
        EXPECT_NE(RootPort() & kPortscEnabled, 0u) << "TS2 ends Polling.Active as well: the link trains";
    }
}

// A training's constructs cross in their order: each direction's TS1 before its TS2, then the
// downstream port's Port Capability and Port Configuration, the upstream port's Port Capability and
// its Port Configuration Response, which answers the Port Configuration. The scripts find them out of
// order where an adapter tunnels one ahead (the link trains either way).
TEST_F(Usb3TunnelTest, ATrainingsConstructsCrossInTheirOrderUnlessAnAdapterPutsOneAhead)
{
    const struct {
        const char* script;
        const char* fault;
        const char* line;
    } rows[] = {
        {"USB3TunnelLinkInitOrderedSet.vse", "router.usb3.ts2_ahead_of_ts1",
         "The last training on HopID 8 tunnelled its TS2 ordered sets ahead of its TS1 (downstream)."},
        {"USB3TunnelLinkInitSequence.vse", "router.usb3.configuration_answered_ahead",
         "The Port Configuration Response on HopID 8 crossed before the Port Configuration it answers."},
    };
    const ScriptVariables variables{{"hopID", "8"}, {"testDirection", "2"}, {"tPackets", "100000"},
                                    {"requiredPackets", "1"}};
    for (const auto& row : rows)
        for (const char* fault : {static_cast<const char*>(nullptr), row.fault}) {
            SCOPED_TRACE(std::string(row.script) + (fault ? ", " + std::string(fault) : ", conforming"));
            Make(fault);
            BringUp();
            EXPECT_NE(RootPort() & kPortscEnabled, 0u) << "the link trains either way";
            const TraceContent trace{InTimeOrder(m_Bench.bench().events().events())};
            const ScriptVerdict verdict = ModelledScript::Find(row.script)->judge(trace, variables).value();
            EXPECT_EQ(verdict.pass, fault == nullptr) << verdict.summary;
            if (fault) {
                EXPECT_EQ(verdict.summary, row.line);
            }
        }
}

TEST_F(Usb3TunnelTest, AWarmResetTrainsTheLinkAgainUnlessTheDownAdapterLosesTheLfpsAfterIt)
{
    using fabric::Usb3Construct;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.usb3.lfps_lost_after_warm_reset"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault);
        BringUp();
        const std::uint64_t from = m_Bench.bench().events().mark();
        ASSERT_TRUE(m_Bench.bench().find<XhciController>()->writeRegister(1, kUsb3PortscOffset,
                                                                           kPortscPower | kPortscWarmReset));
        m_Bench.clock().advance(kUsb3Settle);
        const std::uint32_t portsc = RootPort();
        EXPECT_EQ(portsc & kPortscEnabled, fault ? 0u : kPortscEnabled);
        EXPECT_EQ(fields::Get(portsc, kPortscLinkStateMask), fault ? kPlsPolling : kPlsU0);
        const std::vector<fabric::Usb3TunneledPacket> trace = Traced(from);
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::WarmResetLfps), 1u);
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::PollingLfps), fault ? 0u : 1u);
        EXPECT_EQ(Count(trace, PacketDirection::Upstream, Usb3Construct::PollingLfps), 1u) << "the device polls";
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::Ts2), fault ? 0u : 1u);
        EXPECT_EQ(Usb3(kUsb3Host, kUsb3HostDown, fabric::regs::ADP_USB3_CS_4) & fabric::regs::ADP_USB3_CS_4_ULV,
                  fault ? 0u : fabric::regs::ADP_USB3_CS_4_ULV);

        // A new path set-up trains the link again.
        SetPathEnable(kUsb3Host, kUsb3HostDown, false);
        m_Bench.clock().advance(kUsb3Settle);
        SetPathEnable(kUsb3Host, kUsb3HostDown, true);
        m_Bench.clock().advance(kUsb3Settle);
        EXPECT_NE(RootPort() & kPortscEnabled, 0u);
    }
}

TEST_F(Usb3TunnelTest, ABulkWriteCrossesAsADataPacketOfItsOwnUnlessTheDownAdapterLosesOrMergesIt)
{
    using fabric::Usb3Construct;
    struct DataCase
    {
        const char* fault;
        bool delivered;
        // Tunnelled packets downstream that carry the 1-byte write's data packet with another construct.
        unsigned merged;
    };
    const DataCase cases[] = {
        {nullptr, true, 0},
        {"router.usb3.data_lost", false, 0},
        {"router.usb3.unaligned_data_merged", true, 1},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        Make(c.fault);
        BringUp();
        const std::uint32_t out = BulkOut();
        ASSERT_NE(out, 0u);
        const std::uint64_t from = m_Bench.bench().events().mark();
        EXPECT_EQ(Write(out, 4).code == bench_xhci::Success, c.delivered) << "a whole dword";
        EXPECT_EQ(Write(out, 1).code == bench_xhci::Success, c.delivered);
        // GET_STATUS: the transaction packet that follows downstream.
        std::uint8_t status[2] = {};
        m_Bench.bench().find<XhciController>()->control(m_Ep0, {0x80, 0, 0, 0, 2}, status, 2);
        const std::vector<fabric::Usb3TunneledPacket> trace = Traced(from);
        EXPECT_EQ(Count(trace, PacketDirection::Downstream, Usb3Construct::DataPacket), c.delivered ? 2u : 0u);
        unsigned merged = 0;
        for (const fabric::Usb3TunneledPacket& packet : trace)
            merged += packet.direction == PacketDirection::Downstream && packet.constructs.size() > 1 ? 1 : 0;
        EXPECT_EQ(merged, c.merged);
    }
}

TEST_F(Usb3TunnelTest, TheActualLinkRateIsTheLinksUnlessTheUpAdapterReportsItsOwn)
{
    using namespace fabric::regs;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.usb3.rate_reported_own"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        // The host's USB3 Down adapter at Gen 2x1, the device's Up adapter at Gen 2x2.
        BenchBuilder builder = Usb3Fabric(UsbDeviceSpec::Compliance(UsbSpeed::Gen2x1), true);
        builder.last<fabric::FabricPart>()->spec.hostRouter.adapters.back().usb3Rate = USB3_RATE_GEN2X1;
        Make(std::move(builder), fault);
        BringUp();
        EXPECT_EQ(fields::Get(Usb3(kUsb3Host, kUsb3HostDown, ADP_USB3_CS_4), ADP_USB3_CS_4_ALR_MASK), USB3_RATE_GEN2X1);
        EXPECT_EQ(fields::Get(Usb3(kUsb3Device, kUsb3DeviceUp, ADP_USB3_CS_4), ADP_USB3_CS_4_ALR_MASK),
                  fault ? USB3_RATE_GEN2X2 : USB3_RATE_GEN2X1);
        for (const fabric::Usb3TunneledPacket& packet : Traced())
            for (const fabric::Usb3ConstructRecord& record : packet.constructs)
                if (record.construct == fabric::Usb3Construct::Ts2) {
                    EXPECT_EQ(record.detail[1], USB3_RATE_GEN2X1) << "the ordered sets name the link's lanes";
                }
    }
}

} // namespace
