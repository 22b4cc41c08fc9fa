// The hub part of the Device Summary on bench hubs, and its bit helpers.
#include "HostchecksFixture.h"

#include "hostchecks/framework/DeviceFrameworkTests.h"
#include "hostchecks/framework/DeviceSummary.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint16_t kHubProduct = 0x00A1;

TEST(SummaryBits, AreReadWithinTheBytes)
{
    const std::uint8_t bitmap[2] = {0b0000'0100, 0b0000'0001}; // ports 2 and 8
    EXPECT_TRUE(BitNumberSet(2, bitmap, 2));
    EXPECT_TRUE(BitNumberSet(8, bitmap, 2));
    EXPECT_FALSE(BitNumberSet(3, bitmap, 2));
    EXPECT_FALSE(BitNumberSet(16, bitmap, 2)) << "beyond the bytes";
    EXPECT_FALSE(BitNumberSet(2, nullptr, 0));
    EXPECT_EQ(Bitset2NumberList(bitmap, 2, 8, true), "2, 8");
    EXPECT_EQ(Bitset2NumberList(bitmap, 2, 8, false), "1, 3, 4, 5, 6, 7");
    EXPECT_EQ(Bitset2NumberList(bitmap, 2, 0, true), "");
    EXPECT_EQ(Bitset2NumberList(bitmap, 1, 10, true), "2") << "bits beyond the length read as clear";
}

// A USB 2 hub descriptor: ports, wHubCharacteristics, bPwrOn2PwrGood, then DeviceRemovable bytes.
std::vector<std::uint8_t> Usb2Hub(std::uint8_t ports, std::uint16_t characteristics, std::uint8_t powerOnToGood,
                                  std::vector<std::uint8_t> removable)
{
    std::vector<std::uint8_t> bytes(71, 0xFF);
    const std::uint8_t head[] = {static_cast<std::uint8_t>(7 + 2 * removable.size()), 0x29, ports,
                                 static_cast<std::uint8_t>(characteristics),
                                 static_cast<std::uint8_t>(characteristics >> 8), powerOnToGood, 0};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    std::copy(removable.begin(), removable.end(), bytes.begin() + std::size(head));
    return bytes;
}

class HubCharacteristics : public HostchecksTest {
protected:
    HubCharacteristics()
    {
        BenchBuilder builder;
        builder.xhci();
        builder.operatorRules({Answer("We shall also include summaries", OperatorReply::OK)});
        Install(builder);
    }
};

TEST_F(HubCharacteristics, AreLoggedFromTheHubDescriptor)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        std::size_t prompts;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"compound, all ports removable",
         Usb2Hub(4, 0x0005, 50, {0x00}),
         1,
         {"  Logical Power Switching Mode : Individual port power switching\n",
          "  Time from Power On until Power On Port is Good : 100ms", "  Hub IS a part of a compound device\n",
          "  Hub does NOT report having inaccessible devices attached\n",
          "  Over-current Protection Mode : Global Over-current Protection\n",
          "  TT Think Time : TT requires at most 8 FS bit times",
          "  Port Indicators : Not Supported\n"}},
        {"port 8 of 8 soldered on",
         Usb2Hub(8, 0x0060 | 0x0080, 0, {0x00, 0x01}),
         1,
         {"  Power Switching Not Supported.", "  Hub is NOT a part of a compound device\n",
          "  Hub reports having inaccessible devices attached\n", "  Number of downstream ports : 8\n",
          "  TT Think Time : TT requires at most 32 FS bit times", "  Port Indicators : Supported\n"}},
        {"reserved power switching, no over-current protection",
         Usb2Hub(2, 0x0012, 0, {0x00}),
         0,
         {"  Logical Power Switching Mode : Reserved.", "  Over-current Protection Mode : No Over-current Protection\n",
          "  Hub is NOT a part of a compound device\n"}},
    };
    for (const Case& c : cases) {
        m_State.Clear();
        const std::size_t before = PromptsRaised();
        LogHubCharacteristics(0x0200, c.descriptor.data());
        EXPECT_EQ(PromptsRaised() - before, c.prompts) << c.name;
        for (const char* line : c.lines)
            EXPECT_TRUE(Logged(line)) << c.name << ": " << line;
    }
    const std::vector<std::uint8_t> eight = Usb2Hub(8, 0, 0, {0x00, 0x01});
    const RemovableBitmap removable = RemovableOf(0x0200, eight.data());
    EXPECT_EQ(Bitset2NumberList(removable.bytes, removable.length, 8, true), "8");
}

class HubSummary : public HostchecksTest {
protected:
    //   [xHCI]
    //     connector 1 |
    //   [hub, Gen1x1, 4 ports]   the device under test
    //     port 2 |        port 3 |
    //   [soldered on]   [plug-in device]
    CXhciHelper& Open(UsbSpeed hubSpeed)
    {
        UsbDeviceSpec hub = UsbDeviceSpec::Hub(4, hubSpeed).named("hub");
        hub.identity.productId = kHubProduct;
        UsbDeviceSpec soldered = UsbDeviceSpec::Device(hubSpeed);
        soldered.embedded = true;
        hub.with(2, soldered).with(3, UsbDeviceSpec::Device(hubSpeed));
        BenchBuilder builder;
        builder.xhci().usbDevice(1, hub);
        builder.operatorRules({Answer("We shall also include summaries of the embedded devices", OperatorReply::OK)});
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, kHubProduct, HostCountOne), 1u);
        CXhciHelper& helper = *XhciHelper();
        // Both halves of a USB 3 hub answer to its identity: the one at the hub's speed is summarized.
        CXhciTestServices& services = *helper.GetTestServices();
        for (CXhciHubDevice* half = services.FindFirstHub(); half != nullptr; half = services.FindNextHub()) {
            ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
            half->GetDeviceSpeed(&speed);
            if (speed == static_cast<ZELE_USB_DEVICE_SPEED>(hubSpeed)) // the bench numbers speeds alike
                helper.SetDevice(half);
        }
        m_State.Clear();
        return helper;
    }
};

TEST_F(HubSummary, AHubListsItsPortsAndSummarizesItsSolderedDevice)
{
    CXhciHelper& helper = Open(UsbSpeed::Gen1x1);
    CXhciDevice* hub = helper.GetDevice();
    EXPECT_TRUE(DFW_Summary());
    EXPECT_EQ(helper.GetDevice(), hub) << "the hub is the device under test again";
    for (const char* line : {"  Hub is NOT a part of a compound device\n", "  Hub reports having inaccessible devices attached\n",
                             "  Number of downstream ports : 4\n", "  Internal ports: 2\n", "  External ports: 1, 3, 4\n",
                             "  --------------- EXTERNAL PORT 1 ---------------\n",
                             "  --------------- INTERNAL PORT 2 (device attached) ---------------\n",
                             "  --------------- EXTERNAL PORT 3 (device attached) ---------------\n",
                             "  AGGREGATE MAX POWER (all devices) : 800mA\n",
                             "  AGGREGATE MAX POWER (embedded devices only) : 400mA\n"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_FALSE(Logged("TT Think Time")) << "an Enhanced SuperSpeed hub has no TT";
    int hostLines = 0;
    for (const std::string& text : Lines())
        hostLines += text.find("Host VEN = ") != std::string::npos;
    EXPECT_EQ(hostLines, 2) << "the hub and its soldered-on device";
    EXPECT_EQ(PromptsRaised(), 1u);
}

TEST_F(HubSummary, AUsb2HubReportsItsTransactionTranslator)
{
    Open(UsbSpeed::High);
    EXPECT_TRUE(DFW_Summary());
    EXPECT_TRUE(Logged("  Internal ports: 2\n"));
    EXPECT_TRUE(Logged("  TT Think Time : TT requires at most"));
    EXPECT_TRUE(Logged("  AGGREGATE MAX POWER (all devices) : 200mA\n")) << "two devices of 100 mA";
}

} // namespace
