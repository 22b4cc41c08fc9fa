// Single-step enumeration and the descriptor-only reads built on it.
#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/XhciTSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

namespace {

using SingleStep = XhciBenchTest;

//   [xHCI]
//     1 |
//   [HS device]
TEST_F(SingleStep, EachStageOfEnumerationRunsOnRequest)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    CXHCITSInterface* iface = Services().GetXhciTSInterface();
    CDeviceNode* raw = nullptr;
    ASSERT_EQ(iface->SingleStepInitHostPorts(&raw), 0u);
    std::unique_ptr<CDeviceNode> root(raw);
    ASSERT_NE(root, nullptr);
    // A USB 2 port is enabled by a reset.
    ASSERT_EQ(iface->ResetRootHubPort(1), 0u);
    Clock::sleep_for(std::chrono::milliseconds(20));

    SingleStepEnum step{};
    step.parent = root.get();
    ASSERT_EQ(iface->SingleStepConnectDeviceInit(step, 1, 0, 0, usb_speed::High, 0x55), 0u);
    // The record is packed: its fields are compared as copies, never bound by reference.
    const std::uint32_t route = step.record.routeString;
    EXPECT_EQ(route, 0u); // a root-port device has no route
    ASSERT_NE(step.node, nullptr);
    CXhciDevice* device = nullptr;
    ASSERT_EQ(iface->SingleStepConnectDeviceGetEP0(step, &device), 0u);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(step.node->GetDevice(), device);
    EXPECT_EQ(iface->SingleStepConnectDeviceGetDescriptor(step), 0u);
    EXPECT_EQ(step.descriptor.bDescriptorType, 1);
    EXPECT_EQ(iface->SingleStepConnectDeviceEvaluateContextForMaxPacketSize(step), 0u);
    void* handle = step.record.ep0Handle;
    ASSERT_EQ(iface->SingleStepConnectDeviceAddressDevice(step), 0u);
    const std::uint8_t address = step.record.address;
    void* const ep0 = step.record.ep0Handle;
    EXPECT_NE(address, 0);
    EXPECT_EQ(ep0, handle); // no second default endpoint
    EXPECT_EQ(iface->SingleStepConnectUpdateNode(step), 0u);
    EXPECT_EQ(step.node->GetDeviceType(), TS_DEVICE_TYPE_HS_DEVICE);
    EXPECT_EQ(step.node->GetDeviceNodeRouteString(), device->GetRouteString());
}

//   [xHCI]
//     1 |                2 |
//   [USB 3 hub]          [HS device]
TEST_F(SingleStep, DescriptorOnlyReadsFindTheLinkPartner)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4)).usbDevice(2, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CHostController* controller = Services().GetCurrentHostController();
    EXPECT_EQ(controller->GetHostPort(2)->GetLinkPartnerDescriptor(), 18u);
    auto* hub = static_cast<CXhciHubDevice*>(DeviceWithRoute(5, 0));
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->GetPortLinkPartnerDescriptor(3), 0x80007005u);
    EXPECT_EQ(controller->GetHostPort(3)->GetLinkPartnerDescriptor(), 0x80007005u);
}

TEST_F(SingleStep, AResetTestWalksTheStagesAndLeavesNoSlot)
{
    XhciController& controller =
        Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    const std::size_t slots = controller.enabledSlots();
    CXHCITSInterface* iface = Services().GetXhciTSInterface();
    CPort* port = Services().GetCurrentHostController()->GetHostPort(1);
    ASSERT_EQ(port->Reset(false), 0u);
    Clock::sleep_for(std::chrono::milliseconds(20));
    std::uint16_t bcdUSB = 0;
    UCharArrayPtr bos(nullptr, CTSInterface::UCharArrayDeleter);
    EXPECT_EQ(iface->EnumerateDeviceForResetTest(port, 1, 1, usb_speed::High, 1, bcdUSB, 0, bos), 0u);
    EXPECT_EQ(controller.enabledSlots(), slots);
    EXPECT_EQ(iface->EnumerateDeviceForResetTest(port, 1, 1, usb_speed::High, 0, bcdUSB, 0, bos), 32u);
    EXPECT_EQ(bcdUSB, 0x0210);
    ASSERT_NE(bos, nullptr);
    EXPECT_EQ(bos[1], 15);
    EXPECT_EQ(controller.enabledSlots(), slots);
}

} // namespace
