// What a re-enumerated port holds afterwards, the speed a device declares in
// its BOS, and the start of a hub test.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/EndpointHelpers.h"
#include "hostchecks/procedures/TopologyProcedures.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "groundwork/ZelException.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <cstring>

namespace {

// The same ID goes into the bench device and into the suite start, which is how the start picks
// this device and not the hub in front of it. OpenTwoOnAHub gives the neighbour this value plus
// one, 0x0043, to keep the two apart.
constexpr std::uint16_t kDutProduct = 0x0042;

class Topology : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [hub, Gen1x1]
    //     2 |
    //   ["dut", Gen1x1]   chosen by its product ID
    CXhciHelper& Open()
    {
        UsbDeviceSpec dut = UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("dut");
        dut.identity.productId = kDutProduct;
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Hub(4).with(2, dut));
        Install(builder);
        // EXPECT_EQ stands here because an ASSERT macro needs a function that returns void, and
        // Open returns a reference. A failed start is recorded as a failure and the code goes on.
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, kDutProduct, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
};

// With the hub on root port 1 and the device on hub port 2, the route is 0x2. The device's own
// port is re-enumerated, and the helper must then hold the object the search returned.
TEST_F(Topology, TheDeviceUnderTestOnAReEnumeratedPortIsFoundAgain)
{
    CXhciHelper& helper = Open();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    // The place is read before the search because re-enumeration can replace the device object.
    // Root port and route are plain numbers and stay usable afterwards, while a device pointer
    // taken here might not.
    helper.GetDeviceLocation(rootPort, route);
    CPort* port = helper.GetTestServices()->GetParentPortForDevice(helper.GetDevice());
    ASSERT_NE(port, nullptr);
    RETURN_CODE status = 0;
    CXhciDevice* found = helper.FindNewDeviceBelowPort(status, port, rootPort, route, false);
    ASSERT_NE(found, nullptr) << std::hex << status;
    // The new pointer is compared with the helper's and not with the old one: a freed address may
    // be used again, so a changed or unchanged address would prove nothing.
    EXPECT_EQ(helper.GetDevice(), found);
    EXPECT_EQ(helper.GetDevice()->GetRouteString(), route);
}

// Here the hub's port is re-enumerated, one tier above the device under test. The device is
// replaced along with its hub although the call never names it, and the helper has to follow it to
// its old route.
TEST_F(Topology, TheDeviceUnderTestBelowAReEnumeratedHubIsFoundAgain)
{
    CXhciHelper& helper = Open();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    CXhciTestServices& services = *helper.GetTestServices();
    // Route 0 means the device directly on the root port, here the hub. The device under test
    // keeps its own route, 0x2, for the checks at the end.
    CXhciDevice* hub = services.FindDevice(rootPort, 0);
    ASSERT_NE(hub, nullptr);
    RETURN_CODE status = 0;
    // Both the port and the route belong to the hub. Passing the device's route here would search
    // for a hub at 0x2, where a plain device sits.
    CXhciHubDevice* found =
        helper.FindNewHubBelowPort(status, services.GetParentPortForDevice(hub), rootPort, 0, false);
    ASSERT_NE(found, nullptr) << std::hex << status;
    ASSERT_NE(helper.GetDevice(), nullptr);
    EXPECT_EQ(helper.GetDevice()->GetRouteString(), route);
    // The helper and the services' device tree must agree on one object. A matching route alone
    // would also be read from a stale device.
    EXPECT_EQ(helper.GetDevice(), services.FindDevice(rootPort, route));
}

// The search runs on the port of a device that is there but is not a hub, so it ends in null with
// an error code. The status starts at 0, so the value checked can come from the call alone.
TEST_F(Topology, APlainDeviceIsNoHub)
{
    CXhciHelper& helper = Open();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    RETURN_CODE status = 0;
    EXPECT_EQ(helper.FindNewHubBelowPort(status, helper.GetTestServices()->GetParentPortForDevice(helper.GetDevice()),
                                         rootPort, route, false),
              nullptr);
    EXPECT_EQ(status, 0x80007009u);
}

// The first root port and route give the place of a device, the second pair the place of a port.
// The last field tells whether the device is expected on that port or further down from it.
struct PlaceCase {
    const char* name;
    std::uint8_t rootPort;
    std::uint32_t route;
    std::uint8_t portRootPort;
    std::uint32_t portRoute;
    bool below;
};

// A route holds one hub port in each four bits, the lowest four nearest the root. 0x32 is port 2
// of the first hub, then port 3 of the next, so it lies below port route 0x2, while 0x3 differs in
// the lowest digit. Port route 0 is the root port itself and takes in any route on it. Device
// route 0x2 against port route 0x12 fails because the device ends one tier above the port.
TEST(Places, AreAtOrBelowAPortByRootPortAndRoute)
{
    const PlaceCase cases[] = {
        {"on the port", 1, 0x2, 1, 0x2, true},
        {"below a hub on the port", 1, 0x32, 1, 0x2, true},
        {"on another port of the hub", 1, 0x3, 1, 0x2, false},
        {"on the root port", 1, 0x0, 1, 0x0, true},
        {"anywhere below the root port", 1, 0x41, 1, 0x0, true},
        {"another root port", 2, 0x2, 1, 0x2, false},
        {"above the port", 1, 0x2, 1, 0x12, false},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(CXhciHelper::IsAtOrBelow(c.rootPort, c.route, c.portRootPort, c.portRoute), c.below) << c.name;
}

// A SuperSpeedPlus capability with `count` attributes declared in bmAttributes
// and the words given, bLength as given.
std::vector<std::uint8_t> SspCapability(std::uint8_t length, unsigned declared, const std::vector<std::uint32_t>& words)
{
    // The header takes twelve bytes, and byte 4 holds the attribute count less one, so two
    // declared attributes give 1. The count must be at least 1: zero would wrap round to 0xFF.
    // Neither it nor the length is checked against the words, which lets a case make them
    // disagree.
    std::vector<std::uint8_t> bytes{length, 0x10, 0x0A, 0, static_cast<std::uint8_t>(declared - 1), 0, 0, 0, 0, 0, 0, 0};
    // Each word goes in with its lowest byte first: 1 << 14 is 0x4000 and becomes 00 40 00 00.
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return bytes;
}

// The walk has to stop at the smallest of three limits: the declared count, bLength and the bytes
// handed over. Length 20 is the 12 byte header plus two words. Length 16 has room for one, so the
// SuperSpeedPlus word behind it must not count and the answer stays 0.
TEST(SublinkAttributes, AreWalkedWithinCountAndLength)
{
    // The link protocol sits at bit 14 of an attribute word, so these two words carry protocol 0
    // and protocol 1, the values the cases expect back.
    constexpr std::uint32_t kSs = 0u << 14;
    constexpr std::uint32_t kSsp = 1u << 14;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> capability;
        // Empty means that no attribute could be read. That differs from 0, which is a real
        // answer: SuperSpeed.
        std::optional<std::uint32_t> highest;
    };
    const Case cases[] = {
        {"all SuperSpeed", SspCapability(20, 2, {kSs, kSs}), 0},
        {"one SuperSpeedPlus", SspCapability(20, 2, {kSs, kSsp}), 1},
        {"an odd count", SspCapability(24, 3, {kSs, kSs, kSsp}), 1},
        {"a count past bLength", SspCapability(16, 2, {kSs, kSsp}), 0},
        {"a count past the bytes", SspCapability(20, 4, {kSs, kSs}), 0},
        {"no attribute inside bLength", SspCapability(12, 1, {kSsp}), std::nullopt},
    };
    // The size given is that of the actual buffer, independent of the bLength byte inside it. The
    // case that declares four attributes and supplies two depends on this limit.
    for (const Case& c : cases)
        EXPECT_EQ(CXhciHelper::HighestSublinkProtocol(c.capability.data(), c.capability.size()), c.highest) << c.name;
}

// One device sits directly on the root port, and the speed is the one thing a test chooses. No
// product ID is set, so the start relies on the bench device's default identity matching 0x1209
// and 0x0001.
class SpeedReport : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [device at `speed`]
    CXhciHelper& Open(UsbSpeed speed)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Device(speed));
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
};

TEST_F(SpeedReport, AGen2DeviceDeclaresSuperSpeedPlus)
{
    EXPECT_EQ(Open(UsbSpeed::Gen2x1).GetUSB31MaxSpeedSupported(nullptr), 4u);
}

// All bits set is the answer when the speed cannot be told. It is larger than the 4 of a Gen2
// device, so a caller has to test for it before comparing speeds by size.
TEST_F(SpeedReport, AUsb2DeviceCannotTell)
{
    EXPECT_EQ(Open(UsbSpeed::High).GetUSB31MaxSpeedSupported(nullptr), 0xFFFFFFFFu);
}

TEST_F(SpeedReport, ALinkTestConfiguresTheDevice)
{
    CXhciHelper& helper = Open(UsbSpeed::Gen1x1);
    EXPECT_EQ(helper.InitializeLinkOrTypeCFunctionalTests("Link"), 0u);
    EXPECT_TRUE(Logged("Configuration Index 0 has a Configuration Value of 1\n"));
    EXPECT_TRUE(Logged("Initializing the hub to the Configured state"));
    // With a device present that has no Power Delivery the answer is 0. The same call without a
    // device gives 0x90000000, as the next test shows.
    EXPECT_EQ(helper.DisplayPowerRequirementFromPDDescriptors(), 0u) << "no Power Delivery device";
}

// The link test start still returns 0 with nothing attached, so its result does not tell whether a
// device was configured. The missing configuration line is what shows that none was.
TEST_F(SpeedReport, ALinkTestWithoutADeviceSendsNothing)
{
    BenchBuilder builder;
    builder.xhci();
    Install(builder);
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
    m_State.Clear();
    CXhciHelper& helper = *XhciHelper();
    EXPECT_EQ(helper.InitializeLinkOrTypeCFunctionalTests("Link"), 0u);
    EXPECT_FALSE(Logged("Configuration Value"));
    EXPECT_EQ(helper.DisplayPowerRequirementFromPDDescriptors(), 0x90000000u);
}

// The rows run one after another on a single high-speed device and go through both overloads, one
// taking a device type and one an expected speed. The last row asks for SuperSpeed, which this
// device does not have, and so expects an error and a line about the speed.
TEST_F(SpeedReport, AChapter9TestBringsTheDeviceIntoItsState)
{
    struct Case {
        const char* test;
        EDeviceState state;
        // Selects the overload. Rows that go by type leave the speed at 0, and it is not passed
        // on.
        bool byType;
        ZELE_USB_DEVICE_SPEED speed;
        std::optional<RETURN_CODE> result; // none: whatever the state initialiser answers
        const char* line; // names the state
    };
    const Case cases[] = {
        {"Any", DeviceStateAddressed, true, 0, 0, "Initialized the device to the Addressed state.\n\n"},
        {"High", DeviceStateConfigured, false, usb_speed::High, 0,
         "Initialized the device to the Configured state with Configuration Value 1.\n\n"},
        {"Invalid", static_cast<EDeviceState>(5), true, 0, std::nullopt, "the device to the None (invalid) state."},
        {"Fast", DeviceStateDefault, false, usb_speed::Gen1x1, 0x90000000u,
         "Device is not operating at expected speed (SuperSpeed expected)."},
    };
    CXhciHelper& helper = Open(UsbSpeed::High);
    for (const Case& c : cases) {
        // Cleared for each row, so that the check on the log concerns this row's call and not an
        // earlier one.
        m_State.Clear();
        unsigned char index = 0;
        unsigned char value = 0;
        const RETURN_CODE result =
            c.byType ? helper.InitializeChapter9Tests(&index, &value, c.state, c.test, TS_DEVICE_TYPE_ANY_DEVICE)
                     : helper.InitializeChapter9Tests(&index, &value, c.state, c.test, c.speed);
        // A row without an expected result compares the result with itself, which holds for
        // whatever comes back. Such a row rests on its log line alone.
        EXPECT_EQ(result, c.result.value_or(result)) << c.test;
        EXPECT_TRUE(Logged(c.line)) << c.test << ": " << c.line;
    }
}

// The refusal shows in two places, the return code and a line with error status. The high-speed
// device is turned down before the state asked for matters to the result.
TEST_F(SpeedReport, AHubTestNeedsSuperSpeed)
{
    CXhciHelper& helper = Open(UsbSpeed::High);
    unsigned char value = 0;
    EXPECT_EQ(helper.InitializeChapter10Tests(&value, DeviceStateConfigured, "Hub"), 0x90000000u);
    EXPECT_EQ(StatusOf("Device is not operating at SuperSpeed or SuperSpeedPlus."), TEST_STATUS_ERROR);
}

// The device is a plain one and not a hub, yet the hub test start accepts it: speed decides here.
// The value starts at 0, so the 1 checked below is the configuration value the call wrote.
TEST_F(SpeedReport, AHubTestConfiguresASuperSpeedDevice)
{
    CXhciHelper& helper = Open(UsbSpeed::Gen1x1);
    unsigned char value = 0;
    EXPECT_EQ(helper.InitializeChapter10Tests(&value, DeviceStateConfigured, "Hub"), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(Logged("Initializing the device to the Configured state with Configuration Value 1\n\n"));
}

} // namespace

namespace {

// Adds nothing to Topology. It reuses that bench, a hub on root port 1 with the device on port 2,
// under a suite name of its own.
class ReEnumeration : public Topology {};

// The device under test comes back on its hub port: the caller and the helper
// hold the device found again, never the freed one.
TEST_F(ReEnumeration, TheDeviceUnderTestIsTheOneFoundAgain)
{
    CXhciHelper& helper = Open();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    // Passed by address below, because the call replaces the caller's pointer as well as the
    // helper's. Any further copy of the old pointer would not be updated.
    CXhciDevice* device = helper.GetDevice();
    CXhciDevice* found = ZelHelper_ReEnumeratePort(helper.GetTestServices(), &device, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(device, found);
    EXPECT_EQ(helper.GetDevice(), found);
    EXPECT_EQ(found->GetRouteString(), route);
}

// The port count has two sources. Without a descriptor it is the 4 the bench hub was built with;
// with one it is the descriptor's third byte. A null hub gives count 0 and an error code even when
// a usable descriptor is supplied.
TEST_F(ReEnumeration, AHubReportsItsPortCount)
{
    CXhciHelper& helper = Open();
    CXhciDevice* hub = helper.GetTestServices()->FindDevice(1, 0);
    ASSERT_NE(dynamic_cast<CXhciHubDevice*>(hub), nullptr);
    auto* asHub = dynamic_cast<CXhciHubDevice*>(hub);
    EXPECT_EQ(GetPortCount(asHub, nullptr).first, 4u);
    // The count of 7 differs on purpose from the bench hub's 4, so the result shows which source
    // was read.
    const std::uint8_t descriptor[12] = {12, 0x2A, 7};
    EXPECT_EQ(GetPortCount(asHub, descriptor), (std::pair<std::uint8_t, RETURN_CODE>{7, 0})) << "no bus traffic";
    EXPECT_EQ(GetPortCount(nullptr, descriptor), (std::pair<std::uint8_t, RETURN_CODE>{0, 0x80008008u}))
        << "the device under test is no hub";
    EXPECT_EQ(GetParentPortObject(helper.GetDevice()), helper.GetTestServices()->GetParentPortForDevice(helper.GetDevice()));
}

TEST_F(ReEnumeration, ASuperSpeedDeviceReportsLtm)
{
    // The returned helper is not needed, but the call is: Check_LTMCapability takes no device
    // argument and depends on the suite started here.
    Open();
    bool ltm = true;
    EXPECT_FALSE(ReturnCodeFailed(Check_LTMCapability(&ltm)));
    EXPECT_FALSE(IsGen2Capable(XhciHelper()->GetDevice()));
}

} // namespace

namespace {

// This start names no vendor or product. The device is picked through a selection prompt, which
// the operator rule answers with choice 0; without the rule the prompt would have no prepared
// answer.
class Endpoints : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [compliance test device, Gen1x1]
    CXhciTestServices& Open()
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Compliance(UsbSpeed::Gen1x1));
        builder.operatorRules({Choose("Please select USB Device to test", 0)});
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 1, 0, 0, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper()->GetTestServices();
    }
};

// Each close gives back the partner the search reserved: the search finds an
// endpoint every time, however often it runs.
TEST_F(Endpoints, AClosedEndpointGivesBackItsPartner)
{
    CXhciTestServices& services = Open();
    for (int round = 0; round < 12; ++round) {
        // Reset in each round, so that a pointer from the round before can never be closed a
        // second time.
        CEndPoint* endpoint = nullptr;
        ASSERT_FALSE(ReturnCodeFailed(
            CommonGetEndpoint(services, endpoint, TS_USB_ENDPOINT_TYPE(2), 0, usb_speed::Gen1x1, 1024, UsbDirectionOut)))
            << "round " << round;
        // A single endpoint is closed through the same call as a pair, with null for the missing
        // half.
        CommonCloseEndpoints(endpoint, nullptr);
    }
}

TEST_F(Endpoints, ALoopbackPairOpensAndCloses)
{
    CXhciTestServices& services = Open();
    for (int round = 0; round < 3; ++round) {
        CEndPoint* read = nullptr;
        CEndPoint* write = nullptr;
        ASSERT_FALSE(ReturnCodeFailed(CommonGetLoopbackPair(services, read, TS_USB_ENDPOINT_TYPE(2), 0, write,
                                                            TS_USB_ENDPOINT_TYPE(2), 0, usb_speed::Gen1x1, 1024)))
            << "round " << round;
        EXPECT_NE(read, write);
        CommonCloseEndpoints(read, write);
    }
    // Both halves may be null, which is what a caller holds when its search found nothing. The
    // call has to return normally.
    CommonCloseEndpoints(nullptr, nullptr);
}

// Words are written lowest byte first and count up from the start value. Ten bytes from 5 hold 5
// and 6 in full and the first two bytes of 7, so the last word is cut at the buffer's end.
TEST(LoopbackPatterns, FillChunksWithCountingWords)
{
    std::uint8_t buffer[10] = {};
    LoopbackSetBuffer(buffer, 10, 4, 5, 1);
    const std::uint8_t expected[10] = {5, 0, 0, 0, 6, 0, 0, 0, 7, 0};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof(buffer)), 0);
    // A buffer shorter than one word: of 0x0A0B0C0D the bytes 0D, 0C and 0B fit and 0A is dropped.
    // Nothing may be written past the third byte.
    std::uint8_t shorter[3] = {};
    LoopbackSetBuffer(shorter, 3, 8, 0x0A0B0C0D, 1);
    EXPECT_EQ(shorter[0], 0x0D);
    EXPECT_EQ(shorter[2], 0x0B);
}

} // namespace

namespace {

// Each test builds its own tree and hands it to Open together with the product ID of the device
// under test, where Topology has one fixed tree.
class TopologyWalk : public HostchecksTest {
protected:
    CXhciHelper& Open(const BenchBuilder& builder, std::uint16_t product)
    {
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, product, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }

    //   [xHCI]
    //     connector 1 |
    //   [hub, Gen1x1]
    //     port 2 |                        port 3 |
    //   ["dut", Gen1x1, product 0x42]   ["other", Gen1x1, product 0x43]
    CXhciHelper& OpenTwoOnAHub()
    {
        UsbDeviceSpec dut = UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("dut");
        dut.identity.productId = kDutProduct;
        UsbDeviceSpec other = UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("other");
        // Must differ from the device under test, as both hang on the same hub with otherwise like
        // settings. The start then picks the device at route 0x2, and this one is the neighbour at
        // 0x3.
        other.identity.productId = kDutProduct + 1;
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Hub(4).with(2, dut).with(3, other));
        return Open(builder, kDutProduct);
    }

    // Adds one for each line that contains the text, however often the text occurs within that
    // line.
    std::size_t LinesWith(const char* text) const
    {
        std::size_t count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }
};

//   [xHCI]
//     connector 1 |
//   [hub, Gen1x1]
//     port 1 |
//   [compliance test device, Gen1x1]
TEST_F(TopologyWalk, AComplianceDeviceIsFoundBehindAHub)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, UsbDeviceSpec::Hub(4).with(1, UsbDeviceSpec::Compliance(UsbSpeed::Gen1x1)));
    builder.operatorRules({Choose("Please select USB Device to test", 0)});
    Install(builder);
    // Open is not used here because it selects by product ID, whereas this start asks the
    // operator.
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 1, 0, 0, HostCountOne), 1u);
    m_State.Clear();
    CXhciDevice* found = FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE_ANY_DEVICE);
    ASSERT_NE(found, nullptr);
    // The device is on port 1 of the hub, which gives 0x1. The connector the hub itself uses is
    // not part of the route.
    EXPECT_EQ(found->GetRouteString(), 0x1u);
    EXPECT_TRUE(Logged("Found Norvane Compliance device \n"));
    EXPECT_EQ(LinesWith("Device speed:"), XhciHelper()->GetTestServices()->GetDeviceCount())
        << "the topology lists every device";
    // The device already runs at the Gen1x1 asked for, so both calls are expected to hand back the
    // device found above.
    EXPECT_EQ(VerifyDeviceTopologyAnyHubDepth(usb_speed::Gen1x1), found);
    EXPECT_EQ(FindTunneledComplianceDeviceAndResetIf20(usb_speed::Gen1x1), found);
    EXPECT_EQ(FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE_LS_DEVICE, usb_speed::Gen1x1), 0)
        << "a low-speed kind touches no MUTT";
}

// Each Yes buys one more attempt. Three attempts fail with two prompts between them, and the third
// failure ends in null without asking again.
TEST_F(TopologyWalk, WithoutATestDeviceTheOperatorIsAskedTwice)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    builder.operatorRules({Answer("Test requires", OperatorReply::Yes)});
    Open(builder, 0x0001);
    EXPECT_EQ(FindComplianceDeviceAnyHubDepth(TS_DEVICE_TYPE_ANY_DEVICE), nullptr);
    EXPECT_TRUE(Logged("Norvane Compliance device not found\n"));
    unsigned char rootPort = 0;
    unsigned int route = 0;
    // Read before the wait for the topology, which enumerates the tree anew and replaces the
    // device object. The place is needed later to look the device up again.
    XhciHelper()->GetDeviceLocation(rootPort, route);
    EXPECT_EQ(VerifyDeviceTopologyAnyHubDepth(usb_speed::Gen1x1), nullptr);
    EXPECT_EQ(PromptsRaised(), 2u) << "the third failure asks no more";
    // Each "Try Again" enumerated the tree anew: the device under test is the one found again at its place.
    ASSERT_NE(XhciHelper()->GetDevice(), nullptr);
    EXPECT_EQ(XhciHelper()->GetDevice(), XhciHelper()->GetTestServices()->FindDevice(rootPort, route));
    // Zero comes back here with no MUTT on the bench, just as it does for a low-speed kind, so
    // zero alone does not tell that a device was handled.
    EXPECT_EQ(FindMUTTAndChangeSpeedIfNecessary(TS_DEVICE_TYPE_SS_DEVICE, usb_speed::Gen1x1, 0), 0);
}

// The answer No ends the wait at the first prompt, and the caller gets null, the same result as
// when all attempts are used up.
TEST_F(TopologyWalk, TheOperatorMayAbortTheTopologyWait)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    builder.operatorRules({Answer("Test requires", OperatorReply::No)});
    Open(builder, 0x0001);
    EXPECT_EQ(VerifyDeviceTopologyAnyHubDepth(usb_speed::Gen1x1), nullptr);
    EXPECT_EQ(PromptsRaised(), 1u);
}

TEST_F(TopologyWalk, TheAccessiblePortOfADeviceOnARootPortIsThatPort)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    CXhciHelper& helper = Open(builder, 0x0001);
    CXhciDevice& device = *helper.GetDevice();
    EXPECT_EQ(GetAccessibleUSPort(device), helper.GetTestServices()->GetRootPortForDevice(&device));
}

//   [xHCI]
//     connector 1 |
//   [hub, USB 2 (high speed)]
//     port 1 |
//   [device, high speed]
TEST_F(TopologyWalk, AnAccessiblePortIsLookedForBelowEnhancedSuperSpeedHubsOnly)
{
    UsbDeviceSpec dut = UsbDeviceSpec::Device(UsbSpeed::High);
    dut.identity.productId = kDutProduct;
    BenchBuilder builder;
    // The hub's speed is given explicitly; Hub(4) alone would make a Gen1x1 hub, for which the
    // search goes ahead.
    builder.xhci().usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::High).with(1, dut));
    CXhciHelper& helper = Open(builder, kDutProduct);
    // This case is reported by an exception and not by a null port, so a caller has to be ready to
    // catch it.
    EXPECT_THROW(GetAccessibleUSPort(*helper.GetDevice()), ZelRunTimeException);
}

TEST_F(TopologyWalk, ReEnumeratingAnotherPortLeavesTheDeviceUnderTest)
{
    CXhciHelper& helper = OpenTwoOnAHub();
    // The old pointer can be compared later because this device is not re-enumerated: route 0x2 is
    // not at or below route 0x3.
    CXhciDevice* dut = helper.GetDevice();
    CXhciTestServices& services = *helper.GetTestServices();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    CXhciDevice* other = services.FindDevice(rootPort, 0x3);
    ASSERT_NE(other, nullptr);
    RETURN_CODE status = 0;
    EXPECT_NE(helper.FindNewDeviceBelowPort(status, services.GetParentPortForDevice(other), rootPort, 0x3, false),
              nullptr);
    EXPECT_EQ(helper.GetDevice(), dut);
    EXPECT_EQ(helper.GetDevice()->GetRouteString(), route);
}

// The device under test does not come back: it is let go, never left pointing at the freed device.
TEST_F(TopologyWalk, ADeviceUnderTestThatDoesNotComeBackIsLetGo)
{
    CXhciHelper& helper = OpenTwoOnAHub();
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    CPort* port = helper.GetTestServices()->GetParentPortForDevice(helper.GetDevice());
    // Turned on after the start and not through the builder, since the device first has to
    // enumerate normally behind the hub. From here on its port no longer completes a reset.
    TheBench().faults().turnOn(*FaultCatalogue::Find("xhci.hub.port_never_resets"));
    RETURN_CODE status = 0;
    EXPECT_EQ(helper.FindNewDeviceBelowPort(status, port, rootPort, route, false), nullptr);
    EXPECT_TRUE(ReturnCodeFailed(status));
    // Null is part of the contract: after a failed search, code that uses the helper's device has
    // to check it first.
    EXPECT_EQ(helper.GetDevice(), nullptr);
}

TEST_F(TopologyWalk, ADeviceWithoutAParentPortIsLetGo)
{
    CXhciHelper& helper = OpenTwoOnAHub();
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    // Length 18 and type 1 are those of a standard USB device descriptor; the remaining fields
    // stay zero.
    descriptor.bLength = 18;
    descriptor.bDescriptorType = 1;
    // A device outside the tree: it hangs on no port.
    CXhciDevice stray(nullptr, 9, &descriptor, usb_speed::Gen1x1, 0, 1, 0, 1, 9, nullptr);
    // The helper now points at an object on this test's stack. It has to let go before the test
    // returns, because the object is gone by the time the fixture is torn down.
    helper.SetDevice(&stray);
    CXhciDevice* device = &stray;
    EXPECT_EQ(ZelHelper_ReEnumeratePort(helper.GetTestServices(), &device, false), nullptr);
    // The caller's pointer and the helper's are both cleared although no port was ever reset, so
    // neither is left on a device that cannot be found again.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(helper.GetDevice(), nullptr);
    EXPECT_EQ(StatusOf("Could not get parent port for device\n"), TEST_STATUS_ABORT);
}

} // namespace
