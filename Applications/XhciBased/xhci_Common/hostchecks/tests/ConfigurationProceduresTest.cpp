// Procedures on the device under test's configuration and what a suite
// records about it: the configuration counts, remote wake-up, the report's
// entries, the advice of other suites and the prompts of a suite's parameters.
#include "HostchecksFixture.h"
#include "WorkingDirectory.h"

#include "benchsim/xhci/UsbDevice.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <filesystem>
#include <memory>

namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Each test follows the same path: a bench is installed, a suite is opened on it, and a procedure
// is called whose result, log lines and effect on the simulated device are then checked.
class Procedures : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   ["dut"]   chosen by its identity 1209:0001
    CXhciHelper& Open(UsbDeviceSpec device)
    {
        // The bench has to be in place before the suite is initialized, since the initialization
        // looks for 1209:0001 on it. The log is cleared last, so a test sees only the lines of its
        // own calls.
        Install(BenchBuilder().xhci().usbDevice(1, device.named("dut")));
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
    // Finds the device by the name that Open gives it. Tests that build their bench by hand leave
    // the device unnamed and cannot use this.
    UsbDevice& Dut() { return *TheBench().find<XhciController>()->device("dut"); }
};

TEST_F(Procedures, CountTheConfigurationsADeviceDeclares)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    // Starts at 9, which neither call may leave behind, so the 1 and then the 0 prove that the
    // count was written each time.
    std::uint8_t count = 9;
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurations(&count, 0), 1u);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Logged("Number of configurations: 1."));
    // An Enhanced SuperSpeed device has no other-speed configurations.
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurations(&count, 1), 1u);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Logged("Number of Other Speed configurations: 0."));
    // A null count is refused with 0, where the calls above return 1, and the reason is logged
    // under the abort status.
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurations(nullptr, 0), 0u);
    EXPECT_EQ(StatusOf("ZelCommon_GetNumberOfConfigurations: Internal error: NULL number of configurations."),
              TEST_STATUS_ABORT);
}

TEST_F(Procedures, AHighSpeedDeviceCountsItsOtherSpeedConfigurationsFromItsQualifier)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::High));
    std::uint8_t count = 0;
    // The second argument selects the kind: 0 counts the configurations of the current speed, 1
    // those of the other speed.
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurations(&count, 1), 1u);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Logged("Number of Other Speed configurations: 1."));
}

// Two configurations; only the second (value 2) offers remote wake-up.
UsbDeviceSpec RemoteWakeInTheSecondConfiguration()
{
    UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::High);
    UsbDescriptorSet set =
        UsbDescriptorSet::Made(UsbSpeed::High, device.identity, UsbDescriptorSet::PlainInterfaces(UsbSpeed::High));
    // Copied before the first block's attributes are changed, so both blocks have the same
    // interfaces and differ only in the bytes set below.
    Bytes8 second = set.configurations[0];
    // Byte 7 is bmAttributes, where bit 5 (0x20) offers remote wake-up. 0x80 leaves it out; 0xA0
    // in the second block is 0x80 + 0x20.
    set.configurations[0][7] = 0x80;
    // Byte 5 is bConfigurationValue. It must differ from the first block's value, or selecting
    // this configuration could not be told from selecting the other.
    second[5] = 2;
    second[7] = 0xA0;
    set.configurations.push_back(second);
    // bNumConfigurations is kept equal to the number of blocks, so the device declares both
    // configurations that it answers.
    set.device[17] = 2;
    device.descriptors = set;
    return device;
}

TEST_F(Procedures, RemoteWakeUpIsEnabledThroughTheConfigurationThatOffersIt)
{
    CXhciHelper& helper = Open(RemoteWakeInTheSecondConfiguration());
    // The 2 returned is the value of the chosen configuration, not its index, which is 1. The next
    // two checks ask the simulated device itself, so a right return value without the requests
    // would still fail.
    EXPECT_EQ(ZelHelper_EnableRemoteWakeupOnDevice(helper.GetTestServices(), helper.GetDevice()), 2u);
    EXPECT_EQ(Dut().configuration(), 2);
    EXPECT_TRUE(Dut().remoteWakeEnabled());
}

TEST_F(Procedures, TheReleaseOfADeviceIsItsCheckedDescriptors)
{
    CXhciHelper& helper = Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    std::uint16_t bcd = 0;
    EXPECT_EQ(ZelHelper_BCDUSBofDevice(helper.GetDevice(), &bcd), 0u);
    // The release is binary-coded decimal: 0x0310 reads as 3.10.
    EXPECT_EQ(bcd, 0x0310);
    // A null result pointer and a null device give the same error code, so a caller cannot tell
    // them apart by the code alone.
    EXPECT_EQ(ZelHelper_BCDUSBofDevice(helper.GetDevice(), nullptr), 0x80008008u);
    EXPECT_EQ(ZelHelper_BCDUSBofDevice(nullptr, &bcd), 0x80008008u);
    EXPECT_TRUE(Logged("NULL pointer: cannot retrieve USB Version number"));
    // The bench device is an ordinary one, so the speed change is turned down: the call returns 0
    // and logs an error instead of changing anything.
    EXPECT_EQ(ChangeMUTTSpeed(helper.GetDevice(), 2), 0);
    EXPECT_EQ(StatusOf("Internal error - this is not a compliance device.\n"), TEST_STATUS_ERROR);
}

TEST_F(Procedures, ThePowerConnectionIsTheOperatorsAnswer)
{
    CXhciHelper& helper = Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    TS_POWER_TYPE type = PowerTypeNone;
    // No rule answers: the prompt closes unanswered and the type stays.
    EXPECT_EQ(ZelCommon_GetConnectionPowerType(helper.Pointers(), &type), TEST_STATUS_ABORT);
    EXPECT_EQ(type, PowerTypeNone);
    // Null pointers end in the same abort status as an unanswered prompt.
    EXPECT_EQ(ZelCommon_GetConnectionPowerType(nullptr, &type), TEST_STATUS_ABORT);
}

TEST_F(Procedures, ThePowerConnectionChosenByTheOperator)
{
    // Built by hand because Open takes no operator rules. The rule has to be installed with the
    // bench, before the prompt appears.
    Install(BenchBuilder()
                .xhci()
                .usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))
                .operatorRules({Choose("Select power connection for DUT", 2)}));
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
    TS_POWER_TYPE type = PowerTypeNone;
    EXPECT_EQ(ZelCommon_GetConnectionPowerType(XhciHelper()->Pointers(), &type), 0u);
    // The rule's choice of 2 becomes PowerTypeDelivery. The variable started as PowerTypeNone, so
    // the value can only come from the answer.
    EXPECT_EQ(type, PowerTypeDelivery);
}

//   [xHCI]
//     1 |
//   [Gen1 hub]
//     2 |
//   [Gen1 device]
TEST_F(Procedures, TheReportRecordsTheDeviceItsSpeedAndItsPlace)
{
    // Declared before the report so that it outlives it: locals are destroyed in reverse order,
    // and the report was given this folder's path.
    const ScratchFolder folder;
    auto report = std::make_unique<CTestSuiteLog>("Suite", folder.Path().c_str(), "", true);
    // Registered before the suite is initialized, because the initialization is what records the
    // entries checked below. CAppState gets a plain pointer; the unique_ptr keeps the ownership.
    CAppState::TestSuiteLog(report.get());
    Install(BenchBuilder().xhci().usbDevice(
        1, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1).with(2, UsbDeviceSpec::Device(UsbSpeed::Gen1x1))));
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeEnhancedSuperSpeedDevice, 0, 0x1209, 0x0001,
                                            HostCountOne),
              1u);
    std::vector<std::string> tags;
    // The framework's library versions aside.
    for (const CSafeString& tag : report->MetaTags())
        if (std::string(tag.get()).find("Test-Version") == std::string::npos)
            tags.emplace_back(tag.get());
    // Takes the pointer out of CAppState before the report is destroyed at the end of the scope.
    CAppState::TestSuiteLog(nullptr);
    // Compares the whole list, so a missing, additional or reordered entry fails. The hub appears
    // in the topology between the controller and the device.
    EXPECT_EQ(tags, (std::vector<std::string>{"name='Host-Controller' content='VID=8086,PID=9A13'",
                                              "name='Device-Under-Test' content='VID=1209, PID=0001'",
                                              "name='Device-Speed' content='SuperSpeed'",
                                              "name='Topology' content='XHCI HC -- SS Hub -- DUT'"}));
    EXPECT_TRUE(Logged("Topology: XHCI HC -- SS Hub -- DUT"));
}

TEST_F(Procedures, AHubIsAdvisedTheHubSuites)
{
    Install(BenchBuilder()
                .xhci()
                .usbDevice(1, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1))
                .operatorRules({Answer("Please run", OperatorReply::OK)}));
    // The bench hub is opened as product 0x0002, where the plain devices of these tests are
    // 0x0001.
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeEnhancedSuperSpeedHub, 0, 0x1209, 0x0002,
                                            HostCountOne),
              1u);
    EXPECT_EQ(XhciHelper()->DisplayOtherTestsToRun(), 0u);
    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find("Please run Hub Tests on this device"), std::string::npos);
}

TEST_F(Procedures, OutsideDebugModeThePortIsTheDefault)
{
    const CXhciHelper helper(nullptr);
    // Ports run from 1 to the second argument. With four ports a default of 3 is kept, while 0 and
    // 5 lie outside and both become 1.
    EXPECT_EQ(helper.SelectPortNumber(3, 4), 3);
    EXPECT_EQ(helper.SelectPortNumber(0, 4), 1) << "never spins on an invalid default";
    EXPECT_EQ(helper.SelectPortNumber(5, 4), 1);
}

TEST_F(Procedures, InDebugModeTheOperatorTypesThePort)
{
    Install(BenchBuilder().operatorRules({Choose("Debug Mode: Please Enter Port Number", 2)}));
    // The mode is held by CAppState and not by the helper, so it is set back at the end to keep
    // debug prompts out of later tests.
    CAppState::TestSuiteMode(TestSuiteModeDebug);
    const CXhciHelper helper(nullptr);
    // The default of 0 is invalid and would give 1 outside debug mode, so a 2 can only be the
    // operator's answer.
    EXPECT_EQ(helper.SelectPortNumber(0, 4), 2);
    CAppState::TestSuiteMode(TestSuiteModeNormal);
}

TEST_F(Procedures, SomeHostConfigurationsSkipTheTest)
{
    const CXhciHelper plain(nullptr);
    EXPECT_FALSE(const_cast<CXhciHelper&>(plain).SkipTest());
    XhciControllerConfig skipped;
    skipped.vendorId = 0x1B73;
    skipped.revision = 0;
    skipped.interfaceVersion = 0x0095;
    // The controller's identity goes in with the bench, before the suite opens. This bench has no
    // device, hence the initialization that asks for none.
    Install(BenchBuilder().xhci(skipped));
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
    EXPECT_TRUE(XhciHelper()->SkipTest());
    EXPECT_EQ(StatusOf("This test is not supported with this host configuration."), TEST_STATUS_ABORT);
}

} // namespace
