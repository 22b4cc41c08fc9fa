// Device state and recovery on the bench: the configuration, the default and
// addressed states, a device brought back after a stall and after a reset.
#include "HostchecksFixture.h"

#include "benchsim/xhci/UsbDevice.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/HubDescriptors.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

namespace {

class Recovery : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   ["dut", at `speed`]   with the fault, when one is given
    CXhciHelper& Open(UsbSpeed speed = UsbSpeed::Gen1x1, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Device(speed).named("dut"));
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
    UsbDevice& Dut() { return *TheBench().find<XhciController>()->device("dut"); }
};

TEST_F(Recovery, AWorkingDeviceIsFoundAlive)
{
    CXhciHelper& helper = Open();
    EXPECT_EQ(helper.CheckIfDeviceIsAlive(0), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Checking whether Device Under Test is still functioning correctly.",
                                                 "Device Under Test is functioning correctly."}));
}

//   the device stalls every GET_STATUS (xhci.device.unexpected_stall)
TEST_F(Recovery, AfterAStallTheDeviceIsEnumeratedAgainAndConfigured)
{
    CXhciHelper& helper = Open(UsbSpeed::Gen1x1, "xhci.device.unexpected_stall");
    EXPECT_EQ(helper.CheckIfDeviceIsAlive(0), 0u);
    const std::vector<std::string> expected = {
        "Checking whether Device Under Test is still functioning correctly.",
        "GetStatus request to Endpoint Index 0 did not succeed. (Status = 0x80004008)",
        "(USB3: 9.4.5.25) Devices must support a GetStatus() Standard Request.",
        // The test services' search for the device at its old place.
        "  Looking at Hub Array:",
        "  Looking at device Array:\n",
        "    Found device!\n",
        "Device Under Test is functioning correctly.",
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(StatusOf(expected[2]), TEST_STATUS_FAIL);
    ASSERT_NE(helper.GetDevice(), nullptr);
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 5);
    EXPECT_EQ(Dut().state(), UsbDeviceState::Configured);
    EXPECT_EQ(Dut().configuration(), 1);
}

TEST_F(Recovery, ADeviceNotFoundAgainLeavesNoDeviceUnderTest)
{
    CXhciHelper& helper = Open();
    EXPECT_EQ(helper.ReEnumerateAllAndFindDeviceAtRouteString(0, 3, 0x5, TEST_STATUS_ERROR), 0x80000000u);
    EXPECT_TRUE(Logged("Could not find device under test after enumeration.\nExpected device at RouteString 0x5 "
                       "and HostPort 3."));
    EXPECT_EQ(helper.GetDevice(), nullptr);
    unsigned char rootPort = 9;
    unsigned int route = 9;
    helper.GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 0);
    EXPECT_EQ(route, 0u);
}

TEST_F(Recovery, AfterAResetThePortIsEnumeratedAgainAndTheConfigurationSet)
{
    CXhciHelper& helper = Open();
    const std::uint64_t mark = TheBench().events().mark();
    EXPECT_EQ(helper.ResetAndFindDeviceAtRouteStringWithConfig(1, false), 0u);
    ASSERT_NE(helper.GetDevice(), nullptr);
    // The root port was reset on the bench.
    EXPECT_FALSE(TheBench().events().select([](const BenchEvent& e) { return e.text == "reset"; }, mark).empty());
    EXPECT_EQ(Dut().state(), UsbDeviceState::Configured);
    EXPECT_EQ(Dut().configuration(), 1);
    EXPECT_EQ(helper.GetDevice()->GetRecordedState(), DeviceStateConfigured);
}

TEST_F(Recovery, ADeviceIsNoHubAfterAReset)
{
    CXhciHelper& helper = Open();
    EXPECT_EQ(helper.ResetAndFindHubAtRouteString(false), 0x80000000u);
    EXPECT_EQ(StatusOf("Did not find hub after reset\n"), TEST_STATUS_ERROR);
}

// default -> configured -> addressed -> configured, as the bench's device sees it.
TEST_F(Recovery, TheDeviceStateFollowsEachTarget)
{
    CXhciHelper& helper = Open(UsbSpeed::High);
    struct Step {
        EDeviceState target;
        UsbDeviceState onTheBench;
        std::uint8_t configuration;
    };
    const Step steps[] = {
        {DeviceStateDefault, UsbDeviceState::Default, 0},
        {DeviceStateConfigured, UsbDeviceState::Configured, 1},
        {DeviceStateAddressed, UsbDeviceState::Address, 0},
        {DeviceStateConfigured, UsbDeviceState::Configured, 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(ZelDevice_InitializeDeviceState(step.target, 1), 0u) << CXhciHelper::GetDeviceStateName(step.target);
        EXPECT_EQ(Dut().state(), step.onTheBench) << CXhciHelper::GetDeviceStateName(step.target);
        EXPECT_EQ(Dut().configuration(), step.configuration);
        EXPECT_EQ(helper.GetDevice()->GetRecordedState(), step.target);
    }
}

TEST_F(Recovery, AStateAlreadyReachedSendsNothing)
{
    CXhciHelper& helper = Open();
    const std::size_t events = TheBench().events().size();
    m_State.SetVerbosity(Verbose);
    helper.GetDevice()->SetRecordedState(DeviceStateAddressed);
    EXPECT_EQ(ZelDevice_InitializeDeviceState(DeviceStateAddressed, 0), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Device is operating at SuperSpeed.",
                                                 "Already in addressed device state: don't need to change it."}));
    EXPECT_EQ(TheBench().events().size(), events);
    EXPECT_EQ(ZelDevice_InitializeDeviceState(DeviceStateConfigured, 0), 0x80000000u) << "no configuration value";
}

TEST_F(Recovery, AConfigurationThatShouldStallButIsTakenIsReported)
{
    CXhciHelper& helper = Open();
    m_State.SetVerbosity(Verbose);
    EXPECT_EQ(helper.SetUserConfiguration(1, true), 0x8000400Fu);
    EXPECT_EQ(StatusOf("Set Configuration request succeeded for configuration value : 1 (STALL expected)."),
              TEST_STATUS_ERROR);
    EXPECT_EQ(helper.SetUserConfiguration(7, true), 0x80004008u) << "no configuration has the value 7";
    EXPECT_TRUE(Logged("Set Configuration request returned STALL for Configuration Value : 7 (as expected)."));
    EXPECT_EQ(helper.SetUserConfiguration(7, false), 0x80004008u);
    EXPECT_EQ(StatusOf("Set Configuration request failed for configuration value : 7. (Status = 0x80004008)"),
              TEST_STATUS_ERROR);
}

TEST_F(Recovery, TheHubDescriptorOfADeviceIsAskedForAfterAWarning)
{
    CXhciHelper& helper = Open();
    ZEL_USB_30_HUB_DESCRIPTOR descriptor{};
    EXPECT_EQ(helper.GetHubDescriptor(descriptor), 0x80004008u);
    EXPECT_EQ(StatusOf("Attempting to get SuperSpeed Hub Descriptor from non-Hub device."), TEST_STATUS_WARNING);
}

} // namespace
