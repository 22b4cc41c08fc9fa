// Device objects and tree nodes on their own (no controller behind them).
#include "CapturedAppState.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HubDepth, CountsTheNonZeroNibblesFromTheLowEnd)
{
    struct Row {
        std::uint32_t route;
        std::uint8_t depth;
    };
    for (const Row row : {Row{0, 0}, Row{0x12, 2}, Row{0x12345, 5}, Row{0x305, 1}, Row{0x4, 1}, Row{0x1111111, 5}})
        EXPECT_EQ(CXhciDevice::CalcHubDepthFromRouteString(row.route), row.depth) << std::hex << row.route;
}

ZEL_USB_DEVICE_DESCRIPTOR Descriptor(std::uint16_t vid, std::uint16_t pid)
{
    ZEL_USB_DEVICE_DESCRIPTOR d{};
    d.bLength = 18;
    d.bDescriptorType = 1;
    d.idVendor = vid;
    d.idProduct = pid;
    d.bMaxPacketSize0 = 64;
    return d;
}

TEST(DeviceDisplay, ShowsSpeedKindClassesAndIdentityAndKeepsItsCache)
{
    benchtest::CapturedAppState state("HostprobeTests");
    ZEL_USB_DEVICE_DESCRIPTOR d = Descriptor(0x1234, 0xABCD);
    CXhciDevice plain(nullptr, 5, &d, 2, 0, 1, 0, 0, 0, nullptr);
    const char* text = nullptr;
    plain.GetDisplayString(text, false);
    EXPECT_STREQ(text, "HS  Device addr=5:   VID=1234, PID=ABCD");
    // The cache stays until a rebuild is asked for.
    plain.SetAddressRaw(9);
    plain.GetDisplayString(text, false);
    EXPECT_STREQ(text, "HS  Device addr=5:   VID=1234, PID=ABCD");
    plain.GetDisplayString(text, true);
    EXPECT_STREQ(text, "HS  Device addr=9:   VID=1234, PID=ABCD");

    CXhciHIDDevice hid(nullptr, 3, &d, 0xFF, 0, 1, 0, 0, 0, nullptr);
    CDeviceCaps caps;
    caps.pd = true;
    caps.billboard = true;
    hid.SetDeviceType(caps);
    hid.GetDisplayString(text, true);
    // An unknown speed has no speed text, so the text starts with a blank.
    EXPECT_STREQ(text, " Device (PD,HID,Billboard) addr=3:   VID=1234, PID=ABCD");
    ZELE_USB_DEVICE_SPEED speed = 0;
    EXPECT_EQ(hid.GetDeviceSpeed(&speed), 0x80007009u);
    EXPECT_EQ(speed, 255u);
}

TEST(DeviceDisplay, ADeviceWithoutASlotOrANodeFreesNothing)
{
    benchtest::CapturedAppState state("HostprobeTests");
    ZEL_USB_DEVICE_DESCRIPTOR d = Descriptor(1, 2);
    CXhciDevice device(nullptr, 1, &d, 1, 0, 1, 0, 0, 0, nullptr);
    EXPECT_TRUE(device.DeleteSlot());
    std::uint8_t port = 0;
    EXPECT_EQ(device.GetPhysicalParentHubPort(&port), 0x80000000u);
    EXPECT_EQ(device.SetAddress(4), 0x80000000u);
}

TEST(DeviceNodeList, GrowsBySixteenAndKeepsOrderWhenANodeGoes)
{
    CDeviceNodeList list;
    std::vector<CDeviceNode*> nodes;
    for (int i = 0; i < 17; ++i) {
        nodes.push_back(list.Add());
        nodes.back()->SetDeviceNodePort(static_cast<std::uint32_t>(i + 1));
        nodes.back()->SetDeviceNodeAddress(static_cast<std::uint32_t>(100 + i));
    }
    EXPECT_EQ(list.Capacity(), 32u);
    EXPECT_EQ(list.At(0), nodes[0]);
    EXPECT_EQ(list.At(15), nodes[15]);
    EXPECT_EQ(list.Locate(std::uint8_t{17}), nodes[16]);
    EXPECT_EQ(list.Locate(std::uint32_t{105}), nodes[5]);
    EXPECT_EQ(list.Locate(std::uint8_t{18}), nullptr);

    CDeviceNodeList three;
    CDeviceNode* a = three.Add();
    CDeviceNode* b = three.Add();
    CDeviceNode* c = three.Add();
    three.Delete(b);
    EXPECT_EQ(three.At(0), a);
    EXPECT_EQ(three.At(1), c);
    EXPECT_EQ(three.Top(), 1);
    CDeviceNode stranger;
    three.Delete(&stranger);
    EXPECT_EQ(three.Top(), 1);
    EXPECT_EQ(three.First(), a);
    EXPECT_EQ(three.Next(), c);
    EXPECT_EQ(three.Next(), nullptr);
}

TEST(DeviceNodeList, FindLooksTwoHubLevelsDown)
{
    CDeviceNode top;
    top.SetDeviceNodeList(new CDeviceNodeList());
    CDeviceNode* hub = top.GetDeviceNodeList()->Add();
    hub->SetDeviceNodeAddress(1);
    hub->SetDeviceNodeList(new CDeviceNodeList());
    CDeviceNode* inner = hub->GetDeviceNodeList()->Add();
    inner->SetDeviceNodeAddress(2);
    inner->SetDeviceNodeList(new CDeviceNodeList());
    CDeviceNode* leaf = inner->GetDeviceNodeList()->Add();
    leaf->SetDeviceNodeAddress(7);
    EXPECT_EQ(CHostController::Find(&top, 7), leaf);
    EXPECT_EQ(CHostController::Find(&top, 8), nullptr);
}

TEST(HostControllerPorts, ATableOf256EntriesWithPortsOnlyUpToTheCount)
{
    benchtest::CapturedAppState state("HostprobeTests");
    CHostController controller(nullptr, 4);
    // Without a driver interface no port objects are made; the look-up bounds still hold.
    EXPECT_EQ(controller.GetHostPort(0), nullptr);
    EXPECT_EQ(controller.GetHostPort(5), nullptr);
    EXPECT_EQ(controller.GetHostPort(257), nullptr);
    EXPECT_EQ(controller.GetNumberHostPorts(), 4);
}

} // namespace
