// Function remote wake on the bench: the operator's wake button reaches a
// suspended Enhanced SuperSpeed device, whose port leaves U3 and whose wake
// notification completes a driver event through the stand-in driver.
#include "HostchecksFixture.h"

#include "benchsim/xhci/UsbDevice.h"
#include "buskit/DriverEvent.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <algorithm>

namespace {

constexpr const char* kWakePrompt = "Please initiate Remote Wakeup from device";

class RemoteWake : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   ["dut", Gen1x1]   with the fault, when one is given
    // The operator presses the device's wake button at the prompt, then OK.
    CXhciHelper& Open(const char* fault = nullptr)
    {
        OperatorRule wake = Answer(kWakePrompt, OperatorReply::OK);
        wake.action = "remote_wake";
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("dut"));
        builder.operatorRules({wake});
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
};

TEST_F(RemoteWake, AConformingDeviceWakesItsHost)
{
    CXhciHelper& helper = Open();
    EXPECT_TRUE(helper.PerformRemoteWakeTestUSB3(true, false, 0, 10000, nullptr));
    EXPECT_TRUE(Logged("Port link state change detected"));
    EXPECT_TRUE(Logged("Parent port saw remote wakeup"));
    EXPECT_EQ(StatusOf("Received a remote wake up event"), TEST_STATUS_PASS);
    const std::vector<std::string> prompts = Prompts();
    EXPECT_GT(std::count_if(prompts.begin(), prompts.end(),
                            [](const std::string& p) { return p.find(kWakePrompt) != std::string::npos; }),
              0);
}

TEST_F(RemoteWake, WithRemoteWakeDisabledTheDeviceStaysAsleep)
{
    CXhciHelper& helper = Open();
    EXPECT_TRUE(helper.PerformRemoteWakeTestUSB3(false, false, 0, 10000, "(test)"));
    EXPECT_TRUE(Logged("GetStatus returned 0x01. Function Remote Wake bit is not set"));
    EXPECT_TRUE(Logged("Did not receive a wakeup event on the test device with remote wakeup disabled"));
    CDriverEvent event;
    EXPECT_EQ(helper.CleanupRemoteWakeUSB3(false, event, 0), (std::pair<RETURN_CODE, RETURN_CODE>{0, 0}));
}

//   the device never signals its wake (xhci.device.no_remote_wake)
TEST_F(RemoteWake, ADeviceThatNeverWakesFailsWithItsRequirements)
{
    CXhciHelper& helper = Open("xhci.device.no_remote_wake");
    EXPECT_FALSE(helper.PerformRemoteWakeTestUSB3(true, false, 0, 10000, nullptr));
    EXPECT_EQ(StatusOf("Did not receive a wakeup event or the event was incorrect"), TEST_STATUS_ERROR);
    bool requirementFailed = false;
    for (const std::string& line : Lines())
        if (line.rfind("(USB3: ", 0) == 0 && StatusOf(line) == TEST_STATUS_FAIL)
            requirementFailed = true;
    EXPECT_TRUE(requirementFailed);
}

// Without a bench nothing completes an event: it stays inert.
TEST(DriverEventOnThePlatform, StaysInertWithoutTheBench)
{
    CDriverEvent event(ZELE_EVENT_AUTO_RESET);
    EXPECT_EQ(event.WaitOnEvent(100), 0x80001000u);
}

} // namespace
