// Choosing the device under test: which devices suit a test type, the
// operator's choice, the host ports of link suites, and why nothing was chosen.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/DeviceSelection.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"

namespace {

using DeviceSelection = HostchecksTest;

// Opens a suite of the given type on one host. The tests below read 1 as opened and 0 as refused.
std::uint32_t OpenSuite(EZelTestTypes type)
{
    return ZelCommon_InitializeTestSuite(kXhciStack, type, 1, 0, 0, HostCountOne);
}

// One refusal case: what is plugged in, which suite is opened and what the log must then say.
struct NothingSuits {
    const char* name;
    EZelTestTypes type;
    std::vector<UsbDeviceSpec> devices; // on connectors 1, 2, ...
    // A fragment is enough, because StatusOf matches any logged line that contains the text. The
    // hub row, for instance, gives only the first half of its sentence.
    const char* message;
};

// Joins the bench fixture with a table row, so that the body can use both Install and GetParam.
class NothingToSelect : public DeviceSelection, public ::testing::WithParamInterface<NothingSuits> {};

// A refusal has to show in three places at once: the entry point returns 0, the reason is logged
// under the abort status, and the helper holds no device.
TEST_P(NothingToSelect, SaysWhy)
{
    BenchBuilder builder;
    builder.xhci();
    // Counting starts at 1 and rises after each use, so the first device of a row lands on
    // connector 1 and the second on 2. A row without devices leaves the controller with nothing
    // attached.
    std::uint8_t connector = 1;
    for (const UsbDeviceSpec& device : GetParam().devices)
        builder.usbDevice(connector++, device);
    Install(builder);
    EXPECT_EQ(OpenSuite(GetParam().type), 0u);
    EXPECT_EQ(StatusOf(GetParam().message), TEST_STATUS_ABORT);
    EXPECT_EQ(XhciHelper()->GetDevice(), nullptr);
}

// The wording depends on what is connected. The first three rows have a device of the wrong speed
// and get "designed for ... only"; the last four have nothing attached and get "was not found".
const NothingSuits kNothingSuits[] = {
    {"Usb2SuiteSeesOnlyAGen1Device", TestTypeUsb2Device, {UsbDeviceSpec::Device(UsbSpeed::Gen1x1)},
     "This test suite is designed for low, full, and high speed devices only, but no low, full, or high speed "
     "devices have been detected."},
    {"EnhancedSuiteSeesOnlyAHighSpeedDevice", TestTypeEnhancedSuperSpeedDevice,
     {UsbDeviceSpec::Device(UsbSpeed::High)},
     "This test suite is designed for Enhanced SuperSpeed devices only, but no Enhanced SuperSpeed devices have been "
     "detected."},
    {"HubSuiteSeesOnlyAHighSpeedHub", TestTypeHubOrHostOnly, {UsbDeviceSpec::Hub(4, UsbSpeed::High)},
     "This test suite is designed for Enhanced SuperSpeed devices only"},
    {"MassStorageSuiteOnAnEmptyBench", TestTypeMscBot, {}, "An MSC/BOT Device was not found.  Please make sure"},
    {"HidSuiteOnAnEmptyBench", TestTypeHid, {}, "A HID Device was not found.  Please make sure"},
    {"UsbSuiteOnAnEmptyBench", TestTypeUsb, {}, "A USB Device was not found."},
    {"EnhancedSuiteOnAnEmptyBench", TestTypeEnhancedSuperSpeedDevice, {}, "An Enhanced SuperSpeed Device was not found."},
};

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bench, NothingToSelect, ::testing::ValuesIn(kNothingSuits),
                         [](const auto& info) { return std::string(info.param.name); });

// No hub at all is accepted, unlike the table row above in which a hub of the wrong speed makes
// the same suite abort. The suite opens and the device stays null, so code run under this type
// must cope with GetDevice returning null.
TEST_F(DeviceSelection, AHubSuiteWithoutAnyHubRunsWithoutADevice)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    EXPECT_EQ(OpenSuite(TestTypeHubOrHostOnly), 1u);
    EXPECT_EQ(XhciHelper()->GetDevice(), nullptr);
}

// A plain Gen1 device is no candidate for the link suite. No operator rule is given, and the suite
// still opens, with the host ports as its target and no device set.
TEST_F(DeviceSelection, ALinkSuiteWithoutAnEnhancedHubRunsOnTheHostPorts)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1)));
    EXPECT_EQ(OpenSuite(TestTypeLink), 1u);
    EXPECT_TRUE(Logged("Link Tests will run on Host Ports."));
    EXPECT_EQ(XhciHelper()->GetDevice(), nullptr);
}

//   [xHCI]
//     1 |
//   [Gen1 hub]
//   operator: "Please select Enhanced SuperSpeed Device or Host to test" -> entry 0 (the host), then 1
TEST_F(DeviceSelection, ALinkSuiteOffersTheHostFirst)
{
    // Entry 0 of the list is the host, which pushes the attached hub to entry 1. Choosing it ends
    // in the same state as having no suitable hub: host ports and a null device.
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1)).operatorRules(
        {Choose("Please select Enhanced SuperSpeed Device or Host to test", 0)}));
    EXPECT_EQ(OpenSuite(TestTypeLink), 1u);
    EXPECT_TRUE(Logged("User selection from list: \"Host: ++"));
    EXPECT_TRUE(Logged("Link Tests will run on Host Ports."));
    EXPECT_EQ(XhciHelper()->GetDevice(), nullptr);
    // Ends the first run while its bench is still installed, before the same prompt is answered
    // differently on a new one.
    ZelCommon_CloseTestSuite();

    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1)).operatorRules(
        {Choose("Please select Enhanced SuperSpeed Device or Host to test", 1)}));
    EXPECT_EQ(OpenSuite(TestTypeLink), 1u);
    // Stops the test here if no hub was selected, since the next check is about the selected
    // device.
    ASSERT_NE(XhciHelper()->GetHub(), nullptr);
    // The version in the descriptor and the speed of the link are separate facts: this hub reports
    // 0x0310 and so counts as Enhanced SuperSpeed, yet the log says it is operating at SuperSpeed.
    EXPECT_EQ(XhciHelper()->BCDUSBofDevice(), 0x0310);
    EXPECT_TRUE(Logged("Enhanced SuperSpeed Device Under Test is operating at SuperSpeed."));
}

//   [xHCI]
//     1 |            2 |
//   [HS device]   [HS device 1209:0042]
//   operator: "Please select USB 2 Device to test" -> entry 1
TEST_F(DeviceSelection, TheOperatorsChoiceBecomesTheDeviceUnderTest)
{
    // Both devices run at high speed, so both suit the suite and the operator has to decide. The
    // product ID is what tells the second one apart afterwards.
    UsbDeviceSpec second = UsbDeviceSpec::Device(UsbSpeed::High);
    second.identity.productId = 0x0042;
    Install(BenchBuilder()
                .xhci()
                .usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High))
                .usbDevice(2, second)
                .operatorRules({Choose("Please select USB 2 Device to test", 1)}));
    // List entries count from 0, so answer 1 means the second device, the one on connector 2.
    EXPECT_EQ(OpenSuite(TestTypeUsb2Device), 1u);
    ASSERT_NE(XhciHelper()->GetDevice(), nullptr);
    EXPECT_EQ(XhciHelper()->GetDevice()->GetProductId(), 0x0042);
    // The prompt text itself is logged too, under the pass status.
    EXPECT_EQ(StatusOf("Please select USB 2 Device to test"), TEST_STATUS_PASS);
    EXPECT_TRUE(Logged("USB 2 Device Under Test is operating at High Speed."));
}

// A single suitable device is not taken silently: it is still put to the operator. Cancelling that
// prompt therefore leaves nothing selected, and the suite is refused with its own message rather
// than the "not found" one.
TEST_F(DeviceSelection, AClosedPromptSelectsNothing)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)).operatorRules(
        {Answer("Please select USB 2 Device to test", OperatorReply::Cancel)}));
    EXPECT_EQ(OpenSuite(TestTypeUsb2Device), 0u);
    EXPECT_EQ(StatusOf("No USB 2 Device selected for testing."), TEST_STATUS_ABORT);
}

//   [xHCI]
//     1 |
//   [HS hub, multiple TTs]
//   operator: "Please select USB 2 Hub to test" -> entry 0; operating mode -> Single TT (No), then Multi TT (Yes)
TEST_F(DeviceSelection, AMultiTTHubAsksForItsOperatingMode)
{
    // Each reply gets its own bench and its own suite, because the mode is asked for while the
    // suite is being opened. No must give single TT (false) and Yes multi TT (true).
    for (const auto& [reply, multi] : {std::pair{OperatorReply::No, false}, std::pair{OperatorReply::Yes, true}}) {
        UsbDeviceSpec hub = UsbDeviceSpec::Hub(4, UsbSpeed::High);
        // Makes the hub one with several transaction translators, the case in which the mode
        // question applies.
        hub.multipleTT = true;
        Install(BenchBuilder().xhci().usbDevice(1, hub).operatorRules(
            {Choose("Please select USB 2 Hub to test", 0), Answer("Select the operating mode for the hub", reply)}));
        // The assertion guards the chain of pointers on the next line, which is followed without
        // null checks.
        ASSERT_EQ(OpenSuite(TestTypeUsb2Hub), 1u);
        EXPECT_EQ(XhciHelper()->GetTestServices()->GetTSInterface()->MultiTTEnumeration(), multi);
        // Closes the suite so that the next reply starts from a new one.
        ZelCommon_CloseTestSuite();
    }
}

//   [xHCI]
//     1 |
//   [Gen1 hub]
//   2 |           3 |
//   [Gen1 device] [Gen1 device, soldered on]
TEST_F(DeviceSelection, ADeviceSolderedToItsHubPortHasNoReachablePort)
{
    // Differs from the device on hub port 2 only in being embedded, so a different answer for the
    // two can only come from that flag or the port.
    UsbDeviceSpec soldered = UsbDeviceSpec::Device(UsbSpeed::Gen1x1);
    soldered.embedded = true;
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1)
                                                   .with(2, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
                                                   .with(3, soldered)));
    // Opens the suite without choosing a device, so no prompt needs a rule and the three devices
    // are looked up directly.
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    // The second argument is the place below the host port: 0x2 and 0x3 are the hub's ports 2 and
    // 3, and 0 is the hub itself.
    CXhciDevice* plugged = services->FindDevice(5, 0x2);
    CXhciDevice* fixed = services->FindDevice(5, 0x3);
    CXhciDevice* hub = services->FindDevice(5, 0);
    // All three lookups must succeed first, because the checks below dereference the pointers.
    ASSERT_NE(plugged, nullptr);
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(DeviceHasAccessibleUSPort(*plugged));
    EXPECT_FALSE(DeviceHasAccessibleUSPort(*fixed));
    EXPECT_TRUE(DeviceHasAccessibleUSPort(*hub)) << "a device on a host port";
}

// Needs no bench or fixture, since the labels depend on the test type alone.
TEST(DeviceLabels, NameTheDeviceAsThePromptsDo)
{
    // Columns are the test type as a number, its label, and whether the label counts as an
    // acronym. Types 13, 33 and 200 get the bare "Device".
    const std::tuple<int, const char*, bool> rows[] = {
        {0, "USB 2 Device", true},          {1, "USB 2 Hub", true},
        {2, "HID Device", false},           {4, "MSC/BOT Device", true},
        {12, "Enhanced SuperSpeed Hub", false}, {13, "Device", false},
        {22, "Type-C\u2122 Bridge", false},   {23, "Type-C\u2122 Auth Compliance Bridge", false},
        {33, "Device", false},              {200, "Device", false},
    };
    for (const auto& [type, label, acronym] : rows) {
        EXPECT_EQ(DeviceUnderTestLabel(static_cast<EZelTestTypes>(type), false), label) << type;
        // With the second argument true the label ends in one space, ready to be put before
        // another word: type 1 gives "USB 2 Hub" and then "USB 2 Hub ".
        EXPECT_EQ(DeviceUnderTestLabel(static_cast<EZelTestTypes>(type), true), std::string(label) + " ") << type;
        EXPECT_EQ(RequiredDeviceForTestIsAcronym(static_cast<EZelTestTypes>(type)), acronym) << type;
    }
}

} // namespace
