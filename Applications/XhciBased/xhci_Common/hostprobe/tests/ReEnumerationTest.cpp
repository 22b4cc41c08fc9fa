// Re-enumeration of one port: the others stay as they were, and the facade's
// arrays, array root and selected hub never point into the freed subtree.
#include "XhciBenchFixture.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

namespace {

class ReEnumeration : public XhciBenchTest {
protected:
    //   [xHCI] ports 1-4 USB 2, 5-8 USB 3.1
    //     1 |                              2 |
    //   [HS hub]                           [HS device]
    //     1 |          2 |
    //   [HS device]  [FS device]
    void SetUp() override
    {
        Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::High)
                                                       .with(1, UsbDeviceSpec::Device(UsbSpeed::High))
                                                       .with(2, UsbDeviceSpec::Device(UsbSpeed::Full)))
                    .usbDevice(2, UsbDeviceSpec::Device(UsbSpeed::High)));
        ASSERT_EQ(EnumerateFirst(), 0u);
    }
    CXhciHubDevice* Hub() { return static_cast<CXhciHubDevice*>(DeviceWithRoute(1, 0)); }
    std::size_t NodesOnHub() { return static_cast<std::size_t>(Hub()->GetDeviceNode()->GetDeviceNodeList()->Top() + 1); }
    // Walks every entry the arrays hold; under AddressSanitizer a freed one stops the test.
    void WalkArrays()
    {
        for (CXhciHubDevice* hub = Services().FindFirstHub(); hub != nullptr; hub = Services().FindNextHub())
            EXPECT_NE(hub->GetRootHubPort(), 0);
        for (CXhciDevice* device = Services().FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE); device != nullptr;
             device = Services().FindNextDevice())
            EXPECT_NE(device->GetRootHubPort(), 0);
    }
};

TEST_F(ReEnumeration, ARootPortComesBackWithANewDeviceAndTheOthersStay)
{
    CXhciDevice* before = DeviceWithRoute(2, 0);
    CXhciDevice* hubDevice = DeviceWithRoute(1, 0x1);
    CPort* port = Services().GetCurrentHostController()->GetHostPort(2);
    RETURN_CODE result = 0xFFFFFFFF;
    CXhciDevice* after = Services().ReEnumeratePort(port, DeviceStateConfigured, &result, false, false);
    EXPECT_EQ(result, 0u);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(DeviceWithRoute(2, 0), after);
    EXPECT_EQ(DeviceWithRoute(1, 0x1), hubDevice);
    EXPECT_EQ(Services().GetDeviceCount(), 3u);
    EXPECT_EQ(Services().GetHubCount(), 1u);
    (void)before;
    WalkArrays();
}

TEST_F(ReEnumeration, ASelectedHubThatIsFreedIsDroppedAndTheArraysRebuilt)
{
    ASSERT_EQ(Services().SelectHub(Hub()), 0u);
    ASSERT_EQ(Services().SelectPort(2), 0u);
    EXPECT_EQ(Services().GetDeviceCount(), 1u);
    CPort* port = Services().GetCurrentHostController()->GetHostPort(1);
    RETURN_CODE result = 0xFFFFFFFF;
    ASSERT_NE(Services().ReEnumeratePort(port, DeviceStateConfigured, &result, false, false), nullptr);
    EXPECT_EQ(result, 0u);
    // The hub and both its devices are new objects; the arrays start from the root again.
    EXPECT_EQ(Services().GetDeviceCount(), 3u);
    EXPECT_EQ(Services().GetHubCount(), 1u);
    WalkArrays();
    EXPECT_EQ(Services().SelectPort(1), 0u);
    WalkArrays();
}

TEST_F(ReEnumeration, AHubPortReplacesItsDeviceWithAndWithoutAReset)
{
    CXhciDevice* old = Hub()->GetDeviceOnPort(2);
    ASSERT_NE(old, nullptr);
    RETURN_CODE result = 0xFFFFFFFF;
    CXhciDevice* again = Services().ReEnumeratePort(Hub(), 2, &result);
    EXPECT_EQ(result, 0u);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Hub()->GetDeviceOnPort(2), again);
    EXPECT_EQ(NodesOnHub(), 2u);
    WalkArrays();

    // Without a reset of its own the node is kept while the device, reset by
    // the test, is found again: still one node a port.
    CHubPort* port = Hub()->GetHubPort(2);
    ASSERT_EQ(port->Reset(false), 0u);
    Clock::sleep_for(std::chrono::milliseconds(20));
    CXhciDevice* kept = Services().ReEnumeratePort(port, DeviceStateConfigured, &result, false, true);
    EXPECT_EQ(result, 0u);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(NodesOnHub(), 2u);
    EXPECT_EQ(Hub()->GetDeviceOnPort(2), kept);
    EXPECT_EQ(Services().GetDeviceCount(), 3u);
    WalkArrays();
    EXPECT_EQ(Services().ReEnumeratePort(Hub(), 5, &result), nullptr);
}

TEST_F(ReEnumeration, ARootPortWithoutAResetEnumeratesAtOnce)
{
    CXHCIHostPort* port = Services().GetCurrentHostController()->GetHostPort(2);
    ASSERT_EQ(port->Reset(false), 0u);
    Clock::sleep_for(std::chrono::milliseconds(20));
    RETURN_CODE result = 0xFFFFFFFF;
    CXhciDevice* again = port->ReEnumerate(DeviceStateAddressed, &result, false, true);
    Services().BuildDeviceArray();
    EXPECT_EQ(result, 0u);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetConfigurationValue(), 0);
    WalkArrays();
}

TEST_F(ReEnumeration, AnEmptyPortReportsNoDevice)
{
    CXHCIHostPort* port = Services().GetCurrentHostController()->GetHostPort(3);
    RETURN_CODE result = 0;
    EXPECT_EQ(Services().ReEnumeratePort(port, DeviceStateConfigured, &result, false, false), nullptr);
    EXPECT_EQ(result, 0x80007005u);
    WalkArrays();
}

} // namespace
