// The suite-parameter entry points on bench devices and hubs, the operator
// answering their prompts.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/ConfigurationProcedures.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostchecks/suite/SuiteParameters.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <cstdlib>

namespace {

constexpr std::uint16_t kSuiteParametersProduct = 0x00A1;
constexpr std::uint32_t kUsb2Speeds = 7;
constexpr std::uint32_t kSuperSpeeds = 120;
constexpr std::uint32_t kAnySpeed = 127;

class SuiteParameters : public HostchecksTest {
protected:
    //   [xHCI]
    //     connector 1 |
    //   [dut]   given; for a hub, the half at its speed is the device under test
    CXhciHelper& Open(UsbDeviceSpec dut, UsbSpeed speed, std::vector<OperatorRule> rules = {})
    {
        dut.identity.productId = kSuiteParametersProduct;
        BenchBuilder builder;
        builder.xhci().usbDevice(1, dut);
        builder.operatorRules(rules);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, kSuiteParametersProduct, HostCountOne), 1u);
        CXhciHelper& helper = *XhciHelper();
        CXhciTestServices& services = *helper.GetTestServices();
        for (CXhciHubDevice* half = services.FindFirstHub(); half != nullptr; half = services.FindNextHub()) {
            ZELE_USB_DEVICE_SPEED actual = ZEL_USB_SPEED_UNKNOWN;
            half->GetDeviceSpeed(&actual);
            if (actual == static_cast<ZELE_USB_DEVICE_SPEED>(speed)) // the bench numbers speeds alike
                helper.SetDevice(half);
        }
        m_State.Clear();
        return helper;
    }

    //   [hub at `speed`, 4 ports]
    //     port 2 |
    //   [soldered-on device]
    static UsbDeviceSpec HubWithPort2Soldered(UsbSpeed speed)
    {
        UsbDeviceSpec hub = UsbDeviceSpec::Hub(4, speed);
        UsbDeviceSpec soldered = UsbDeviceSpec::Device(speed);
        soldered.embedded = true;
        hub.with(2, soldered);
        return hub;
    }
};

TEST_F(SuiteParameters, TheEmbeddedMaskFollowsTheOperatorsChoice)
{
    for (UsbSpeed speed : {UsbSpeed::Gen1x1, UsbSpeed::High}) {
        Open(HubWithPort2Soldered(speed), speed, {Choose("Select user inaccessible host ports", 1)});
        std::int32_t mask = -1;
        EXPECT_EQ(ZelCommon_GetEmbeddedMask(4, &mask), 1u);
        EXPECT_EQ(mask, 0x2) << "port 2";
        EXPECT_TRUE(Logged("Hub reports inaccessible ports as 0004\n"));
        EXPECT_TRUE(Logged("User declared inaccessible ports as 0004."));
        EXPECT_FALSE(Logged("don't match hub descriptor"));
    }
}

TEST_F(SuiteParameters, AnEmbeddedMaskThatDiffersIsAWarning)
{
    Open(HubWithPort2Soldered(UsbSpeed::Gen1x1), UsbSpeed::Gen1x1, {Choose("Select user inaccessible host ports", 0)});
    std::int32_t mask = 0;
    EXPECT_EQ(ZelCommon_GetEmbeddedMask(16, &mask), 1u);
    EXPECT_EQ(mask, 0x1);
    EXPECT_TRUE(Logged("Hub reports inaccessible ports as 00000004\n")) << "eight digits from 16 ports";
    EXPECT_EQ(StatusOf("User declared inaccessible ports don't match hub descriptor declared inaccessible ports."),
              TEST_STATUS_WARNING);
}

TEST_F(SuiteParameters, APlainDeviceHasNoHubParameters)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), UsbSpeed::Gen1x1);
    std::int32_t mask = 5;
    EXPECT_EQ(ZelCommon_GetEmbeddedMask(4, &mask), 1u);
    EXPECT_EQ(mask, 0);
    std::uint8_t ports = 9;
    EXPECT_EQ(ZelCommon_GetNumberOfPorts(&ports, kAnySpeed), 1u);
    EXPECT_EQ(ports, 0u);
    EXPECT_TRUE(Logged("Device Under Test is not a Hub."));
}

TEST_F(SuiteParameters, ThePortCountIsReadAtAnAllowedSpeed)
{
    struct Case {
        UsbSpeed speed;
        std::uint32_t selector;
        std::uint32_t result;
        std::uint8_t ports;
        const char* line;
    };
    const Case cases[] = {
        {UsbSpeed::Gen1x1, kAnySpeed, 1, 4, "Device is operating at Enhanced SuperSpeed."},
        {UsbSpeed::Gen1x1, kSuperSpeeds, 1, 4, "Number Of Ports : 4"},
        {UsbSpeed::Gen1x1, kUsb2Speeds, 0, 0, "Device is not operating as a USB 2 device."},
        {UsbSpeed::High, kSuperSpeeds, 0, 0, "Device is not operating as an Enhanced SuperSpeed device."},
        {UsbSpeed::High, kUsb2Speeds, 1, 4, "Device is operating at a USB 2 speed."},
        {UsbSpeed::High, 3, 0, 0, "Device is not operating at a valid speed."},
    };
    for (const Case& c : cases) {
        Open(HubWithPort2Soldered(c.speed), c.speed);
        std::uint8_t ports = 9;
        EXPECT_EQ(ZelCommon_GetNumberOfPorts(&ports, c.selector), c.result) << c.line;
        EXPECT_EQ(ports, c.ports) << c.line;
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

TEST_F(SuiteParameters, RetimerCountsAreTheChosenItems)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), UsbSpeed::Gen1x1,
         {Choose("retimers in parent port", 1), Choose("retimers in cable", 2),
          Answer("retimers in DUT", OperatorReply::Cancel)});
    std::uint8_t parent = 9, cable = 9, device = 9;
    EXPECT_EQ(ZelCommon_GetNumberOfRetimers(&parent, &cable, &device), 1u);
    EXPECT_EQ(parent, 1u);
    EXPECT_EQ(cable, 2u);
    EXPECT_EQ(device, 0u) << "cancelled";
    EXPECT_TRUE(Logged("Parent port retimers: 1  Cable retimers: 2  Device port retimers: 0"));

    EXPECT_EQ(ZelCommon_GetNumberOfRetimers(&parent, nullptr, nullptr), 1u);
    EXPECT_EQ(parent, 0u);
    EXPECT_TRUE(Logged("Internal Error: NULL retimer counts: Cable Retimer Count, Device Retimer Count"));
}

TEST_F(SuiteParameters, TheBruteForceCountReadsEveryConfiguration)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), UsbSpeed::Gen1x1);
    std::uint8_t count = 0;
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurationsByBruteForce(&count, 0), 1u);
    EXPECT_EQ(count, 1u);

    // The device descriptor declares two configurations; the device answers one.
    UsbDeviceSpec liar = UsbDeviceSpec::Device(UsbSpeed::Gen1x1);
    UsbIdentity identity;
    identity.productId = kSuiteParametersProduct;
    liar.descriptors = UsbDescriptorSet::Made(UsbSpeed::Gen1x1, identity,
                                              UsbDescriptorSet::PlainInterfaces(UsbSpeed::Gen1x1));
    liar.descriptors->device[17] = 2;
    Open(liar, UsbSpeed::Gen1x1);
    EXPECT_EQ(ZelCommon_GetNumberOfConfigurationsByBruteForce(&count, 0), 0u);
    EXPECT_EQ(count, 1u);
}

TEST_F(SuiteParameters, OtherTestsAreAdvisedWithAPromptUnlessSwitchedOff)
{
    for (const char* value : {"", "0", "1"}) {
        ::setenv("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN", value, 1);
        Open(HubWithPort2Soldered(UsbSpeed::Gen1x1), UsbSpeed::Gen1x1);
        EXPECT_EQ(ZelCommon_DisplayOtherTestsToRun(), 1u);
        const bool off = value[0] == '1';
        EXPECT_EQ(PromptsRaised(), off ? 0u : 1u) << '"' << value << '"';
        EXPECT_EQ(Logged("Pop-up dialog notifications have been disabled."), off) << '"' << value << '"';
        EXPECT_TRUE(Logged(" * "));
        EXPECT_TRUE(Logged("Connector Type"));
        EXPECT_TRUE(Logged("Hub"));
    }
    ::unsetenv("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN");
}

} // namespace
