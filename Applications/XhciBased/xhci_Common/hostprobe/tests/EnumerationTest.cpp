#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

#include <set>

namespace {

using Enumeration = XhciBenchTest;

//   [xHCI] ports 1-4 USB 2, 5-8 USB 3.1
//     1 |
//   [HS device]
TEST_F(Enumeration, OneDeviceOnARootPortIsAddressedOnThatPort)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    const std::vector<CXhciDevice*> devices = TreeDevices();
    ASSERT_EQ(devices.size(), 1u);
    CXhciDevice* device = devices.front();
    std::uint8_t address = 0;
    device->GetAddress(&address);
    EXPECT_NE(address, 0);
    EXPECT_EQ(device->GetRootHubPort(), 1);
    EXPECT_EQ(device->GetRouteString(), 0u);
    TS_DEVICE_TYPE type{};
    device->GetDeviceType(type);
    EXPECT_EQ(type, TS_DEVICE_TYPE_HS_DEVICE);
    EXPECT_EQ(Services().GetDeviceCount(), 1u);
}

} // namespace

namespace {

TS_DEVICE_TYPE TypeOf(CXhciDevice* device)
{
    TS_DEVICE_TYPE type{};
    device->GetDeviceType(type);
    return type;
}

//   [xHCI] ports 1-4 USB 2, 5-8 USB 3.1
//     1 (USB 2 port 1, USB 3 port 5) |
//   [USB 3 hub]  USB 2 half on port 1, USB 3 half on port 5
//     2 |            3 |
//   [HS device]    [Gen1 device]
TEST_F(Enumeration, AHubWithAUsb2AndAUsb3DeviceGivesBothHalvesAndTheirRoutes)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4)
                                                   .with(2, UsbDeviceSpec::Device(UsbSpeed::High))
                                                   .with(3, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))));
    ASSERT_EQ(EnumerateFirst(), 0u);

    CXhciDevice* usb2Hub = DeviceWithRoute(1, 0);
    CXhciDevice* usb3Hub = DeviceWithRoute(5, 0);
    CXhciDevice* hsDevice = DeviceWithRoute(1, 0x2);
    CXhciDevice* ssDevice = DeviceWithRoute(5, 0x3);
    ASSERT_NE(usb2Hub, nullptr);
    ASSERT_NE(usb3Hub, nullptr);
    ASSERT_NE(hsDevice, nullptr);
    ASSERT_NE(ssDevice, nullptr);
    EXPECT_EQ(TypeOf(usb2Hub), TS_DEVICE_TYPE_HS_HUB);
    EXPECT_EQ(TypeOf(usb3Hub), TS_DEVICE_TYPE_SS_HUB);
    EXPECT_EQ(TypeOf(hsDevice), TS_DEVICE_TYPE_HS_DEVICE);
    EXPECT_EQ(TypeOf(ssDevice), TS_DEVICE_TYPE_SS_DEVICE);
    EXPECT_EQ(Services().GetHubCount(), 2u);
    EXPECT_EQ(Services().GetDeviceCount(), 2u);
    // Every device has an address of its own.
    std::set<std::uint8_t> addresses;
    for (CXhciDevice* device : TreeDevices()) {
        std::uint8_t address = 0;
        device->GetAddress(&address);
        EXPECT_NE(address, 0);
        addresses.insert(address);
    }
    EXPECT_EQ(addresses.size(), 4u);
    EXPECT_EQ(ssDevice->GetHubDepth(), 1);
    EXPECT_EQ(ssDevice->GetDeviceNode()->GetParent()->GetDevice(), usb3Hub);
}

//   [xHCI]
//     2 |
//   [USB 3 hub A]
//     3 |
//   [USB 3 hub B]
//     1 |           4 |
//   [Gen1 device]  [FS device]
TEST_F(Enumeration, AHubBehindAHubAddsATierToTheRouteString)
{
    Install(BenchBuilder().xhci().usbDevice(
        2, UsbDeviceSpec::Hub(4).with(3, UsbDeviceSpec::Hub(4)
                                             .with(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
                                             .with(4, UsbDeviceSpec::Device(UsbSpeed::Full)))));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CXhciDevice* deepSs = DeviceWithRoute(6, 0x13);
    CXhciDevice* deepFs = DeviceWithRoute(2, 0x43);
    ASSERT_NE(deepSs, nullptr);
    ASSERT_NE(deepFs, nullptr);
    EXPECT_EQ(TypeOf(deepSs), TS_DEVICE_TYPE_SS_DEVICE);
    EXPECT_EQ(TypeOf(deepFs), TS_DEVICE_TYPE_FS_DEVICE);
    EXPECT_EQ(deepSs->GetHubDepth(), 2);
    // The full-speed device's transaction translator is on the high-speed hub right above it.
    std::uint8_t parentPort = 0;
    deepFs->GetParentHubPort(&parentPort);
    EXPECT_EQ(parentPort, 4);
    EXPECT_EQ(Services().GetHubCount(), 4u);
    EXPECT_EQ(Services().GetDeviceCount(), 2u);
}

//   [xHCI]
//     1 |             2 |
//   [HS hub, soldered]  [HS device]
TEST_F(Enumeration, AnEmbeddedHubOnOnePortIsNotForgottenByTheNextPort)
{
    UsbDeviceSpec hub = UsbDeviceSpec::Hub(4, UsbSpeed::High);
    hub.embedded = true;
    Install(BenchBuilder().xhci().usbDevice(1, hub).usbDevice(2, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    EXPECT_TRUE(Services().GetCurrentHostController()->EmbeddedHub());
}

TEST_F(Enumeration, ARemovableHubIsNoEmbeddedHub)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    EXPECT_FALSE(Services().GetCurrentHostController()->EmbeddedHub());
}

TEST_F(Enumeration, NothingAttachedIsNotFoundUnlessTheModeExpectsNothing)
{
    struct Row {
        EnumType mode;
        RETURN_CODE result;
    };
    for (const Row row : {Row{EnumAnyPeripheral, 0x80007009u}, Row{EnumDeviceOnly, 0x80007009u},
                          Row{EnumNoDevice, 0u}, Row{EnumLink, 0u}}) {
        Install(BenchBuilder().xhci());
        EXPECT_EQ(EnumerateFirst(row.mode), row.result) << EnumTypeName(row.mode);
    }
}

//   [xHCI]
//     1 |
//   [HS device]  (ignores SET_ADDRESS)
TEST_F(Enumeration, ADeviceThatIgnoresSetAddressIsNotEnumerated)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)).fault("xhci.device.ignores_set_address"));
    EXPECT_EQ(EnumerateFirst(), 0x80007009u);
    EXPECT_TRUE(TreeDevices().empty());
    EXPECT_TRUE(Logged("failed enumeration"));
}

//   [xHCI]
//     1 |
//   [USB 3 hub]  (its ports never leave reset)
//     1 |
//   [HS device]
TEST_F(Enumeration, ADeviceBehindAHubPortThatNeverResetsIsNotFound)
{
    const auto bench = [](bool faulty) {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Hub(4).with(1, UsbDeviceSpec::Device(UsbSpeed::High)));
        if (faulty)
            builder.fault("xhci.hub.port_never_resets");
        return builder;
    };
    Install(bench(false));
    ASSERT_EQ(EnumerateFirst(), 0u);
    EXPECT_NE(DeviceWithRoute(1, 0x1), nullptr);
    Install(bench(true));
    ASSERT_EQ(EnumerateFirst(), 0u);
    EXPECT_EQ(DeviceWithRoute(1, 0x1), nullptr);
    EXPECT_NE(DeviceWithRoute(1, 0), nullptr);
}

} // namespace
