// The test-services facade: stack selection, controllers, thread binding,
// and the device arrays with their look-ups.
#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/HostController.h"

#include <thread>

namespace {

using TestServices = XhciBenchTest;

TEST_F(TestServices, WithoutABenchNoDriverInstanceIsFound)
{
    CXhciTestServices services;
    EXPECT_EQ(services.SelectStack(TS_STACK_XHCI, 1), 0x80008015u);
    EXPECT_TRUE(Logged("No xHCI compliance driver instances found.  Make sure Sombrel.sys is correctly installed."));
    EXPECT_EQ(services.FindFirstHC(), nullptr);
}

TEST_F(TestServices, FewerInstancesThanExpectedNamesBothCounts)
{
    Install(BenchBuilder().xhci());
    CXhciTestServices services;
    EXPECT_EQ(services.SelectStack(TS_STACK_XHCI, 2), 0x80008015u);
    EXPECT_TRUE(Logged("1 xHCI compliance driver instances found.  Expected 2.  Make sure Sombrel.sys is correctly "
                       "installed."));
}

TEST_F(TestServices, OnlyTheXhciStackIsServed)
{
    Install(BenchBuilder().xhci());
    CXhciTestServices services;
    EXPECT_EQ(services.SelectStack(static_cast<TS_STACK_NAME>(4), 0), 0x8000800Au);
    EXPECT_TRUE(Logged("Unexpected stack type: 4."));
    EXPECT_EQ(services.FindFirstHC(), nullptr);
}

//   [xHCI a]              [xHCI b] at 0000:00:15.0
//     1 |                    3 |
//   [HS device]           [Gen1 device]
TEST_F(TestServices, TwoControllersAreSelectedTogetherAndAMissingSecondIsRefused)
{
    XhciControllerConfig second;
    second.pci = {0, 0, 0x15, 0};
    Install(BenchBuilder()
                .xhci()
                .usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High))
                .xhci(second)
                .usbDevice(3, UsbDeviceSpec::Device(UsbSpeed::Gen1x1)));
    CXhciTestServices& services = Services();
    CHostController* a = services.FindFirstHC();
    CHostController* b = services.FindNextHC();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(services.FindNextHC(), nullptr);
    EXPECT_EQ(services.FindNextHC(), nullptr);

    const std::size_t resets = (*m_Bench)->events().select([](const BenchEvent& e) {
        return e.kind == BenchEventKind::Reset;
    }).size();
    EXPECT_EQ(services.SelectDualHostControllers(a, nullptr, EnumAnyPeripheral), 0x80000000u);
    // Refused before anything was enumerated.
    EXPECT_EQ((*m_Bench)->events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Reset; }).size(),
              resets);

    EXPECT_EQ(services.SelectDualHostControllers(a, b, EnumAnyPeripheral), 0u);
    EXPECT_EQ(services.GetCurrentIndex(), 0u);
    EXPECT_EQ(services.GetSecondSelectedIndex(), 1u);
    EXPECT_EQ(services.GetDeviceCount(), 1u);
    services.SetCurrentTSInterface(1);
    EXPECT_EQ(services.GetDeviceCount(), 1u);
    EXPECT_NE(services.FindDevice(7, 0), nullptr);
    services.SetCurrentTSInterface(0);
    EXPECT_EQ(services.SelectDualHostControllers(a, a, EnumAnyPeripheral), 0u);
    EXPECT_EQ(services.GetCurrentIndex(), 0u);
}

TEST_F(TestServices, ASecondThreadIsRefusedAndLoggedAsAnError)
{
    Install(BenchBuilder().xhci());
    m_State.SetVerbosity(Verbose);
    CXhciTestServices& services = Services();
    RETURN_CODE stack = 0;
    CHostController* controller = reinterpret_cast<CHostController*>(1);
    std::thread other([&] {
        stack = services.SelectStack(TS_STACK_XHCI, 1);
        controller = services.FindFirstHC();
    });
    other.join();
    EXPECT_EQ(stack, 0x80001002u);
    EXPECT_EQ(controller, nullptr);
    bool error = false;
    for (const auto& entry : m_State.Entries())
        error = error || (entry.status == TEST_STATUS_ERROR && entry.text.find("TestServices saved thead ID") == 0);
    EXPECT_TRUE(error);
    EXPECT_NE(services.FindFirstHC(), nullptr);
}

//   [xHCI] ports 1-4 USB 2, 5-8 USB 3.1
//     2 |
//   [USB 3 hub]
//     1 |           3 |             4 |
//   [Gen1 device]  [HS device]    [HS compliance device]
class Arrays : public XhciBenchTest {
protected:
    void SetUp() override
    {
        UsbDeviceSpec hs = UsbDeviceSpec::Device(UsbSpeed::High);
        hs.identity.vendorId = 0x1111;
        hs.identity.productId = 0x2222;
        Install(BenchBuilder().xhci().usbDevice(2, UsbDeviceSpec::Hub(4)
                                                       .with(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
                                                       .with(3, hs)
                                                       .with(4, UsbDeviceSpec::Compliance(UsbSpeed::High))));
        ASSERT_EQ(EnumerateFirst(), 0u);
    }
};

TEST_F(Arrays, TypeGroupsIterateInTreeOrder)
{
    CXhciTestServices& s = Services();
    EXPECT_EQ(s.GetHubCount(), 2u);
    EXPECT_EQ(s.GetDeviceCount(), 3u);
    std::vector<CXhciDevice*> usb2;
    for (CXhciDevice* d = s.FindFirstDevice(TS_DEVICE_TYPE_ANY_USB2_DEVICE); d != nullptr; d = s.FindNextDevice())
        usb2.push_back(d);
    ASSERT_EQ(usb2.size(), 2u);
    EXPECT_EQ(usb2[0]->GetRouteString(), 0x3u);
    EXPECT_EQ(usb2[1]->GetRouteString(), 0x4u);
    CXhciDevice* ss = s.FindFirstDevice(TS_DEVICE_TYPE_ANY_SS_DEVICE);
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(ss->GetRouteString(), 0x1u);
    EXPECT_EQ(s.FindNextDevice(), nullptr);
    EXPECT_TRUE(CXhciTestServices::DoesDeviceTypeMatch(TS_DEVICE_TYPE_ANY_SS_DEVICE, TS_DEVICE_TYPE_SS_HUB));
    EXPECT_FALSE(CXhciTestServices::DoesDeviceTypeMatch(TS_DEVICE_TYPE_ANY_USB2_DEVICE, TS_DEVICE_TYPE_SS_DEVICE));
    EXPECT_NE(s.FindFirstMUTT(), nullptr);
    EXPECT_EQ(s.FindNextMUTT(), nullptr);
}

TEST_F(Arrays, DevicesAndPortsAreFoundByIdentityAndPosition)
{
    CXhciTestServices& s = Services();
    CXhciDevice* hs = s.FindDevice(0x1111, 0x2222, 3);
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(s.FindDevice(2, 0x3), hs);
    EXPECT_EQ(s.FindDevice(2, 0x5), nullptr);
    EXPECT_EQ(s.FindPort(2, 0), s.GetCurrentHostController()->GetHostPort(2));
    auto* port = dynamic_cast<CHubPort*>(s.FindPort(2, 0x3));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetPortNumber(), 3);
    EXPECT_EQ(s.GetParentPortForDevice(hs), port);
    EXPECT_EQ(s.GetRootPortForDevice(hs), s.GetCurrentHostController()->GetHostPort(2));
    EXPECT_EQ(s.GetRootPortForPort(port), s.GetCurrentHostController()->GetHostPort(2));
    EXPECT_EQ(s.GetParentPortForDevice(nullptr), nullptr);
}

TEST_F(Arrays, SelectingAHubAndAPortNarrowsTheArrays)
{
    CXhciTestServices& s = Services();
    auto* usb2Hub = static_cast<CXhciHubDevice*>(DeviceWithRoute(2, 0));
    ASSERT_EQ(s.SelectHub(usb2Hub), 0u);
    EXPECT_EQ(s.GetDeviceCount(), 2u);
    ASSERT_EQ(s.SelectPort(3), 0u);
    EXPECT_EQ(s.GetDeviceCount(), 1u);
    EXPECT_EQ(s.FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE)->GetRouteString(), 0x3u);
    ASSERT_EQ(s.SelectPort(2), 0u);
    EXPECT_EQ(s.GetDeviceCount(), 0u);
    EXPECT_EQ(s.FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE), nullptr);
    EXPECT_EQ(s.FindNextDevice(), nullptr);
}

//   [xHCI]
//     1 |
//   [HS device]  (a device descriptor that says 17 bytes / a GET_STATUS that stalls)
TEST_F(TestServices, DeviceFaultsShowInTheChecksThatLookForThem)
{
    for (const char* fault : {"", "xhci.device.bad_descriptor_length", "xhci.device.unexpected_stall"}) {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High));
        if (*fault != '\0')
            builder.fault(fault);
        Install(builder);
        ASSERT_EQ(EnumerateFirst(), 0u) << fault;
        CXhciDevice* device = TreeDevices().at(0);
        ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
        EXPECT_EQ(CXhciDevice::GetDescriptor(device, 1, 0, 0, &descriptor, sizeof descriptor), 18u);
        EXPECT_EQ(descriptor.bLength == 18, std::string(fault) != "xhci.device.bad_descriptor_length") << fault;
        std::uint16_t status = 0;
        const RETURN_CODE result = device->GetStatus(TS_RECIPIENT_DEVICE, 0, 2, &status);
        EXPECT_EQ(result == 2u, std::string(fault) != "xhci.device.unexpected_stall") << fault;
    }
}

} // namespace
