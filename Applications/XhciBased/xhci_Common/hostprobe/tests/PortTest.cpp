// Root ports and hub ports: status bits, resets, warm resets, link states.
#include "XhciBenchFixture.h"

#include "benchsim/EventLog.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/XhciTSInterface.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/HostController.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

class Ports : public XhciBenchTest {
protected:
    //   [xHCI] ports 1-4 USB 2, 5-8 USB 3.1
    //     1 (USB 2 port 1, USB 3 port 5) |         2 (USB 2 port 2) |
    //   [USB 3 hub]                                  [HS device]
    //     1 |            2 |
    //   [Gen1 device]  [HS device]
    void SetUp() override
    {
        Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4)
                                                       .with(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
                                                       .with(2, UsbDeviceSpec::Device(UsbSpeed::High)))
                    .usbDevice(2, UsbDeviceSpec::Device(UsbSpeed::High)));
        ASSERT_EQ(EnumerateFirst(), 0u);
    }
    CXHCIHostPort& Root(std::uint8_t port) { return *Services().GetCurrentHostController()->GetHostPort(port); }
    CXhciHubDevice& Hub(std::uint8_t rootPort) { return *static_cast<CXhciHubDevice*>(DeviceWithRoute(rootPort, 0)); }
    std::uint32_t LastPortscWrite(std::uint8_t port)
    {
        const std::uint64_t offset = std::uint64_t{1} << 32 | (0x400 + 0x10 * (port - 1u));
        std::uint32_t value = 0;
        for (const BenchEvent& e : (*m_Bench)->events().events())
            if (e.kind == BenchEventKind::RegisterWrite && e.address == offset)
                value = static_cast<std::uint32_t>(e.value);
        return value;
    }
};

TEST_F(Ports, RootPortsReportTheirStatusBits)
{
    CXHCIHostPort& port = Root(2);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_CONNECTION), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_ENABLE), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_POWER), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_LINK_IN_U0), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_LINK_STATE_VALUE), 0u);
    EXPECT_EQ(port.GetPortStatusBitState(C_PORT_SUSPEND), port_status::BitSet); // PLC clear
    EXPECT_EQ(port.GetPortStatusBitState(PORT_TEST), port_status::Unknown);
    EXPECT_EQ(port.GetDeviceSpeed(), usb_speed::High);
    EXPECT_FALSE(port.IsSuperSpeed());
    EXPECT_TRUE(Root(5).IsSuperSpeed());
    EXPECT_EQ(Root(4).GetPortStatusBitState(PORT_CONNECTION), port_status::BitClear);
    bool l1 = false;
    EXPECT_EQ(port.SupportsL1C(l1), 0u);
    EXPECT_TRUE(l1);
}

TEST_F(Ports, ARootPortResetEndsOnTheBenchClockWithItsChangeBit)
{
    CXHCIHostPort& port = Root(2);
    ASSERT_EQ(port.Reset(false), 0u);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_RESET), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_ENABLE), port_status::BitClear);
    Clock::sleep_for(20ms);
    std::uint32_t portsc = 0;
    EXPECT_EQ(port.GetPortStatusBitState(PORT_RESET, &portsc), port_status::BitClear);
    EXPECT_NE(portsc & (1u << 21), 0u); // reset change
    EXPECT_EQ(port.GetPortStatusBitState(PORT_ENABLE), port_status::BitSet);
    EXPECT_EQ(port.ClearPortFeature(C_PORT_RESET, std::uint8_t{0}), 0u);
    port.GetPortStatus(&portsc);
    EXPECT_EQ(portsc & (1u << 21), 0u);
}

TEST_F(Ports, AWarmResetIsForSuperSpeedPortsOnly)
{
    ASSERT_EQ(Root(2).Reset(true), 0u);
    EXPECT_EQ(LastPortscWrite(2) & 0x80000010u, 0x10u);
    ASSERT_EQ(Root(5).Reset(true), 0u);
    EXPECT_EQ(LastPortscWrite(5) & 0x80000010u, 0x80000000u);
    Clock::sleep_for(20ms);
    std::uint32_t portsc = 0;
    Root(5).GetPortStatus(&portsc);
    EXPECT_NE(portsc & (1u << 19), 0u); // warm reset change
    EXPECT_NE(portsc & (1u << 21), 0u); // reset change
}

TEST_F(Ports, SuspendAndResumeMoveTheLinkThroughU3)
{
    CXHCIHostPort& port = Root(5);
    ASSERT_EQ(port.Suspend(), 0u);
    Clock::sleep_for(10ms);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_SUSPEND), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_LINK_STATE_VALUE), 3u);
    EXPECT_EQ(port.Resume(), 0u);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_LINK_IN_U0), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(C_PORT_LINK_STATE), port_status::BitSet);

    CXHCIHostPort& usb2 = Root(2);
    ASSERT_EQ(usb2.Suspend(), 0u);
    Clock::sleep_for(10ms);
    EXPECT_EQ(usb2.GetPortStatusBitState(PORT_SUSPEND), port_status::BitSet);
    EXPECT_EQ(usb2.Resume(), 0u);
    EXPECT_EQ(usb2.GetPortStatusBitState(PORT_LINK_IN_U0), port_status::BitSet);
}

TEST_F(Ports, PowerOffDisconnectsAndPowerOnConnectsAgain)
{
    CXHCIHostPort& port = Root(2);
    ASSERT_EQ(port.PowerOFF(), 0u);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_POWER), port_status::BitClear);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_CONNECTION), port_status::BitClear);
    ASSERT_EQ(port.PowerON(), 0u);
    EXPECT_EQ(port.GetPortStatusBitState(PORT_CONNECTION), port_status::BitSet);
    EXPECT_EQ(port.GetPortStatusBitState(C_PORT_CONNECTION), port_status::BitSet);
}

TEST_F(Ports, UnsupportedFeaturesAreRefusedWithoutAWrite)
{
    CXHCITSInterface* iface = Services().GetXhciTSInterface();
    EXPECT_EQ(iface->HcClearPortFeature(2, PORT_CONNECTION), 0x80001001u);
    EXPECT_EQ(iface->HcSetPortFeature(2, PORT_TEST, std::uint8_t{0}, std::uint8_t{0}), 0u);
    EXPECT_EQ(iface->HcSetPortFeature(2, PORT_INDICATOR, std::uint8_t{0}, std::uint8_t{0}), 0x80001001u);
}

TEST_F(Ports, SuperSpeedHubPortsSuspendThroughTheirLinkState)
{
    CXhciHubDevice& hub = Hub(5);
    CHubPort* port = hub.GetHubPort(1);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->IsSuperSpeed());
    EXPECT_EQ(port->GetDeviceSpeed(), usb_speed::Gen1x1);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_LINK_STATE), port_status::LinkU0);
    ASSERT_EQ(port->Suspend(), 0u);
    Clock::sleep_for(10ms);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_LINK_STATE), port_status::LinkU3);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_SUSPEND), port_status::BitSet);
    EXPECT_EQ(port->Resume(), 0u);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_LINK_IN_U0), port_status::BitSet);
    EXPECT_EQ(hub.GetHubPort(0), nullptr);
    EXPECT_EQ(hub.GetHubPort(5), nullptr);
}

TEST_F(Ports, AWarmResetOfAHubPortIsTheHubsWarmResetOnSuperSpeedPortsOnly)
{
    constexpr std::uint16_t kResetChange = 1u << 4;
    constexpr std::uint16_t kWarmResetChange = 1u << 5;
    struct Case {
        std::uint8_t rootPort;
        std::uint8_t hubPort;
        bool warm;
        std::uint16_t changes;
    };
    const Case cases[] = {
        {5, 1, true, kResetChange | kWarmResetChange},
        {5, 1, false, kResetChange},
        {1, 2, true, kResetChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rootPort) + (c.warm ? " warm" : " hot"));
        CHubPort* port = Hub(c.rootPort).GetHubPort(c.hubPort);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(port->Reset(c.warm), 0u);
        Clock::sleep_for(20ms);
        FW_USB_PORT_STATUS_AND_CHANGE status{};
        ASSERT_EQ(port->GetPortStatus(&status), sizeof status);
        EXPECT_EQ(status.wPortChange & (kResetChange | kWarmResetChange), c.changes);
        port->ClearPortFeature(C_PORT_RESET, std::uint8_t{0});
        if (port->IsSuperSpeed())
            port->ClearPortFeature(C_BH_PORT_RESET, std::uint8_t{0});
    }
}

TEST_F(Ports, Usb2HubPortsResetAndSuspendByFeature)
{
    CXhciHubDevice& hub = Hub(1);
    CHubPort* port = hub.GetHubPort(2);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->IsSuperSpeed());
    EXPECT_EQ(port->GetDeviceSpeed(), usb_speed::High);
    ASSERT_EQ(port->Reset(false), 0u);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_RESET), port_status::BitSet);
    Clock::sleep_for(20ms);
    EXPECT_EQ(port->GetPortStatusBitState(C_PORT_RESET), port_status::BitSet);
    ASSERT_EQ(port->Suspend(), 0u);
    EXPECT_EQ(port->GetPortStatusBitState(PORT_SUSPEND), port_status::BitSet);
    EXPECT_EQ(port->Resume(), 0u);
    EXPECT_EQ(port->GetPortStatusBitState(C_PORT_SUSPEND), port_status::BitSet);
    bool l1 = true;
    port->SupportsL1C(l1);
    EXPECT_FALSE(l1 && hub.GetBcdUSB() == 0x0200);
}

} // namespace
