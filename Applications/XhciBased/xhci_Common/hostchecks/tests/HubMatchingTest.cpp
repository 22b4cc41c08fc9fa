// Finding the high-speed half of a USB 3 hub, and a hub's identity, on bench
// trees drawn above each test. A USB 3 hub on a connector shows its
// Enhanced SuperSpeed half on the USB 3 root port and its high-speed half on
// the USB 2 root port of that connector.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/HubMatching.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kHubA = 0x00A1;
constexpr std::uint16_t kHubB = 0x00B2;

UsbDeviceSpec HubSpec(std::uint16_t product, bool containerId = true)
{
    UsbDeviceSpec hub = UsbDeviceSpec::Hub(4);
    hub.identity.productId = product;
    hub.containerId = containerId;
    return hub;
}

class HubMatching : public HostchecksTest {
protected:
    CXhciHelper& Open(const BenchBuilder& builder)
    {
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, kHubA, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }

    // The half of the hub with that product ID that runs at the speed.
    static CXhciHubDevice* Half(std::uint16_t product, ZELE_USB_DEVICE_SPEED speed)
    {
        CXhciTestServices& services = *XhciHelper()->GetTestServices();
        for (CXhciHubDevice* hub = services.FindFirstHub(); hub != nullptr; hub = services.FindNextHub()) {
            std::uint16_t vid = 0, pid = 0, serial = 0;
            hub->GetVidPidSerialNumber(&vid, &pid, &serial);
            ZELE_USB_DEVICE_SPEED actual = ZEL_USB_SPEED_UNKNOWN;
            hub->GetDeviceSpeed(&actual);
            if (pid == product && actual == speed)
                return hub;
        }
        return nullptr;
    }
    static CXhciHubDevice* SuperSpeedHalf(std::uint16_t product) { return Half(product, usb_speed::Gen1x1); }
    static CXhciHubDevice* HighSpeedHalf(std::uint16_t product) { return Half(product, usb_speed::High); }
};

//   [xHCI]
//     connector 1 |
//   [hub A]   its USB 3 half on root port 1 of the USB 3 ports, its USB 2 half on root port 1 of the USB 2 ports
TEST_F(HubMatching, TheHalvesOfOneHubMatchByRouteString)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA));
    CXhciHelper& helper = Open(builder);
    CXhciHubDevice* ss = SuperSpeedHalf(kHubA);
    ASSERT_NE(ss, nullptr);
    ASSERT_NE(HighSpeedHalf(kHubA), nullptr);
    EXPECT_EQ(FindMatchingHSHub(ss, HostCountOne), HighSpeedHalf(kHubA));
    EXPECT_FALSE(Logged("Couldn't read BOS descriptors of HS Hub.  Skipping...")) << "no BOS read is needed";
    EXPECT_EQ(FindMatchingHSHubByContainerId(helper, ss, HostCountOne), HighSpeedHalf(kHubA));
}

//   [xHCI]
//     connector 1 |            connector 2 |
//   [hub A]                  [hub B]
// Both high-speed halves sit at route string 0: the Container ID decides.
TEST_F(HubMatching, TwoHubsAtOneRouteStringMatchByContainerId)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA)).usbDevice(2, HubSpec(kHubB));
    CXhciHelper& helper = Open(builder);
    for (std::uint16_t product : {kHubA, kHubB}) {
        CXhciHubDevice* ss = SuperSpeedHalf(product);
        ASSERT_NE(ss, nullptr);
        EXPECT_EQ(FindMatchingHSHub(ss, HostCountOne), HighSpeedHalf(product)) << product;
        EXPECT_EQ(FindMatchingHSHubByContainerId(helper, ss, HostCountOne), HighSpeedHalf(product)) << product;
    }
}

//   [xHCI]
//     connector 1 |
//   [hub A]
//     port 2 |
//   [hub B]   route string 0x2 in both halves
TEST_F(HubMatching, AHubBehindAHubMatchesItsOwnHalf)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA).with(2, HubSpec(kHubB)));
    CXhciHelper& helper = Open(builder);
    CXhciHubDevice* ssB = SuperSpeedHalf(kHubB);
    ASSERT_NE(ssB, nullptr);
    EXPECT_EQ(ssB->GetRouteString(), 0x2u);
    EXPECT_EQ(FindMatchingHSHub(ssB, HostCountOne), HighSpeedHalf(kHubB));
    EXPECT_EQ(FindMatchingHSHubByContainerId(helper, ssB, HostCountOne), HighSpeedHalf(kHubB));
    EXPECT_EQ(FindMatchingHSHub(SuperSpeedHalf(kHubA), HostCountOne), HighSpeedHalf(kHubA));
}

//   [xHCI]
//     connector 1 |
//   [hub A]   without a Container ID in its BOS
TEST_F(HubMatching, WithoutAContainerIdTheContainerMatchFindsNone)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA, false));
    CXhciHelper& helper = Open(builder);
    EXPECT_EQ(FindMatchingHSHubByContainerId(helper, SuperSpeedHalf(kHubA), HostCountOne), nullptr);
    EXPECT_TRUE(Logged("Could not find Container ID of SS Hub."));
    EXPECT_EQ(MatchHubContainerId(SuperSpeedHalf(kHubA), {}, HostCountOne), nullptr);
    EXPECT_EQ(StatusOf("No HS hubs detected on Host."), TEST_STATUS_ERROR);
}

//   [xHCI]
//     connector 1 |         connector 2 |
//   [hub A]               [hub B]   without a Container ID
// A candidate without a Container ID ends the container match, even before
// a candidate that would match.
TEST_F(HubMatching, ACandidateWithoutAContainerIdEndsTheContainerMatch)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA)).usbDevice(2, HubSpec(kHubB, false));
    Open(builder);
    EXPECT_EQ(MatchHubContainerId(SuperSpeedHalf(kHubA), {HighSpeedHalf(kHubB), HighSpeedHalf(kHubA)}, HostCountOne),
              nullptr);
    EXPECT_TRUE(Logged("Could not find Container ID of HS Hub."));
    EXPECT_EQ(MatchHubVendorAndContainerId(SuperSpeedHalf(kHubA), {HighSpeedHalf(kHubB), HighSpeedHalf(kHubA)},
                                           HostCountOne),
              HighSpeedHalf(kHubA))
        << "the vendor match goes on past it";
}

//   [xHCI]
//     connector 1 |         connector 2 |
//   [hub A]               [hub B]   without a Container ID
TEST_F(HubMatching, AHubIdentityCarriesItsContainerId)
{
    BenchBuilder builder;
    builder.xhci().usbDevice(1, HubSpec(kHubA)).usbDevice(2, HubSpec(kHubB, false));
    Open(builder);
    std::uint16_t vid = 0, pid = 0;
    std::uint8_t ss[16] = {}, hs[16] = {};
    EXPECT_EQ(GetHubID(*SuperSpeedHalf(kHubA), vid, pid, ss), 1);
    EXPECT_EQ(pid, kHubA);
    EXPECT_EQ(GetHubID(*HighSpeedHalf(kHubA), vid, pid, hs), 1);
    EXPECT_TRUE(std::equal(std::begin(ss), std::end(ss), std::begin(hs))) << "both halves share it";
    EXPECT_TRUE(std::any_of(std::begin(ss), std::end(ss), [](std::uint8_t b) { return b != 0; }));

    std::uint8_t none[16] = {1};
    EXPECT_EQ(GetHubID(*SuperSpeedHalf(kHubB), vid, pid, none), 0);
    EXPECT_EQ(vid, 0x1209u);
    EXPECT_EQ(pid, kHubB);
    EXPECT_TRUE(std::all_of(std::begin(none), std::end(none), [](std::uint8_t b) { return b == 0; }));
}

} // namespace
