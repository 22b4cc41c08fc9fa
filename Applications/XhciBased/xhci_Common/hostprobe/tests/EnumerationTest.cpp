#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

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
