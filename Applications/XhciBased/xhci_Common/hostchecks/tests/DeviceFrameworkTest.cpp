// The device-framework tests and the summary on the bench. Faults and the
// lines that catch them:
//
//   fault / descriptor set                  test                      line                                      requirement
//   xhci.device.stray_configuration_summary TD 9.30                   "Found 1 Configuration Summary Descriptor, " 223
//   a function missing from a configuration TD 9.30                   "Function signature ... does not belong"  224
//     and no summary names it
//   a summary index past the configurations TD 9.30                   "bConfigurationIndex[1] is not the index" 232
//   xhci.device.short_configuration         Device Summary            "GET_DESCRIPTOR(config, 0) failed."       none
//   a High Speed device, SuperSpeed wanted  start of a test           "Device is not operating at expected ..." 16
#include "HostchecksFixture.h"

#include "benchsim/xhci/UsbDescriptorSet.h"
#include "hostchecks/framework/DeviceFrameworkTests.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

namespace {

constexpr std::uint8_t kHidClass = 0x03;

// A Configuration Summary capability for one function over the given configuration indexes.
Bytes SummaryCapability(std::uint8_t functionClass, const std::vector<std::uint8_t>& indexes)
{
    Bytes summary{static_cast<std::uint8_t>(9 + indexes.size()), 0x10, 0x10, 0x00, 0x01, functionClass, 0, 0,
                  static_cast<std::uint8_t>(indexes.size())};
    summary.insert(summary.end(), indexes.begin(), indexes.end());
    return summary;
}

// Two configurations: 0 with the vendor function and a HID function, 1 with
// the vendor function alone; the BOS carries the given summaries.
UsbDescriptorSet TwoConfigurations(const std::vector<Bytes>& summaries)
{
    const UsbIdentity identity;
    std::vector<UsbInterfaceShape> both = UsbDescriptorSet::PlainInterfaces(UsbSpeed::Gen1x1);
    UsbInterfaceShape hid;
    hid.interfaceClass = kHidClass;
    both.push_back(hid);
    UsbDescriptorSet set = UsbDescriptorSet::Made(UsbSpeed::Gen1x1, identity, both);
    Bytes second =
        UsbDescriptorSet::Made(UsbSpeed::Gen1x1, identity, UsbDescriptorSet::PlainInterfaces(UsbSpeed::Gen1x1))
            .configurations[0];
    second[5] = 2; // bConfigurationValue
    set.configurations.push_back(second);
    set.device[17] = 2; // bNumConfigurations
    for (const Bytes& summary : summaries) {
        set.bos.insert(set.bos.end(), summary.begin(), summary.end());
        ++set.bos[4];
    }
    set.bos[2] = static_cast<std::uint8_t>(set.bos.size());
    set.bos[3] = static_cast<std::uint8_t>(set.bos.size() >> 8);
    return set;
}

class DeviceFramework : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [dut]   a plain device at `speed`, or with the descriptor set given; with the fault, when one is given
    CXhciHelper& Open(UsbDeviceSpec dut, const char* fault = nullptr, std::vector<OperatorRule> rules = {})
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, dut.named("dut"));
        if (fault != nullptr)
            builder.fault(fault);
        builder.operatorRules(rules);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }
    static UsbDeviceSpec Plain(UsbSpeed speed = UsbSpeed::Gen1x1) { return UsbDeviceSpec::Device(speed); }
    static UsbDeviceSpec With(UsbDescriptorSet set)
    {
        UsbDeviceSpec spec = UsbDeviceSpec::Device(UsbSpeed::Gen1x1);
        spec.descriptors = std::move(set);
        return spec;
    }
    bool Requirement(const char* number) const
    {
        for (const std::string& line : Lines())
            if (line.find(number) != std::string::npos)
                return StatusOf(line) == TEST_STATUS_FAIL;
        return false;
    }
};

TEST_F(DeviceFramework, AConformingDeviceHasNoConfigurationSummary)
{
    Open(Plain());
    EXPECT_TRUE(Run_9_30_ConfigurationSummaryDescriptorTest(DeviceStateConfigured, 0));
    EXPECT_TRUE(Logged("No Configuration Summary Descriptors found."));
}

TEST_F(DeviceFramework, AUsb2DeviceEndsAfterItsVersion)
{
    UsbDeviceSpec usb2 = Plain(UsbSpeed::High);
    usb2.identity.bcdUSB = 0x0200;
    Open(usb2);
    EXPECT_TRUE(Run_9_30_ConfigurationSummaryDescriptorTest(DeviceStateAddressed, 0));
    EXPECT_TRUE(Logged("Configuration Summary Descriptors are not supported in this version."));
}

//   the BOS names a summary though there is one configuration (xhci.device.stray_configuration_summary)
TEST_F(DeviceFramework, ASummaryOnASingleConfigurationFails)
{
    Open(Plain(), "xhci.device.stray_configuration_summary");
    EXPECT_FALSE(Run_9_30_ConfigurationSummaryDescriptorTest(DeviceStateConfigured, 0));
    EXPECT_EQ(StatusOf("Found 1 Configuration Summary Descriptor, "), TEST_STATUS_ABORT);
    EXPECT_TRUE(Requirement("(USB3: 9.6.2.7.1)"));
}

struct SummaryCase {
    const char* name;
    std::vector<Bytes> summaries;
    bool passes;
    const char* line;        // logged
    const char* requirement; // logged under the fail status; null for none
};

// GoogleTest prints a case by its name, not by its bytes (padding included).
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationSummaries : public DeviceFramework, public testing::WithParamInterface<SummaryCase> {};

TEST_P(ConfigurationSummaries, AreCheckedAgainstTheFunctions)
{
    const SummaryCase& c = GetParam();
    Open(With(TwoConfigurations(c.summaries)));
    EXPECT_EQ(Run_9_30_ConfigurationSummaryDescriptorTest(DeviceStateConfigured, 0), c.passes);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    if (c.requirement != nullptr) {
        EXPECT_TRUE(Requirement(c.requirement)) << c.requirement;
    }
}

const SummaryCase kSummaryCases[] = {
    {"TheFunctionOfOneConfigurationIsSummarized", {SummaryCapability(kHidClass, {0})}, true,
     "Found Configuration Summary Descriptor for Function", nullptr},
    {"AnUnsummarizedFunctionFails", {SummaryCapability(0xFF, {0, 1})}, false,
     "does not belong to any Configuration Summary Descriptor.", "(USB3: 9.6.2.7.2)"},
    {"AnIndexPastTheConfigurationsFails", {SummaryCapability(kHidClass, {0, 2})}, false,
     "bConfigurationIndex[1] is not the index to a valid Configuration.", "(USB3: 9.6.2.7.10)"},
    {"ASummaryOfNoFunctionFails", {SummaryCapability(kHidClass, {0}), SummaryCapability(0x08, {1})}, false,
     "does not refer to a USB Function in the Device.", "(USB3: 9.6.2.7.8)"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigurationSummaries, testing::ValuesIn(kSummaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceFramework, TheSummaryDescribesAConformingDevice)
{
    Open(Plain());
    EXPECT_TRUE(DFW_Summary());
    for (const char* line : {"Host VEN = 8086h", "  USB Version: 3.10", "  Device Speed : SuperSpeed",
                             "      Remote Wakeup : Yes", "          Interface descriptor bInterfaceClass is vendor-specific",
                             "  Device Supports FULL FUNCTIONALITY at Super Speed."})
        EXPECT_TRUE(Logged(line)) << line;
}

//   the device stops short of its whole configuration (xhci.device.short_configuration)
TEST_F(DeviceFramework, TheSummaryFailsOnAShortConfiguration)
{
    Open(Plain(), "xhci.device.short_configuration");
    EXPECT_FALSE(DFW_Summary());
    EXPECT_EQ(StatusOf("GET_DESCRIPTOR(config, 0) failed. (Status = 0x8000400B)"), TEST_STATUS_WARNING);
}

TEST_F(DeviceFramework, TheOperatorsControlRequestIsSent)
{
    Open(Plain(), nullptr,
         {Choose("Enter Control Recipient", 0), Choose("Enter Control Request", 0), Choose("Enter bRequest", 0),
          Choose("Enter Direction", 1), Choose("Enter Data transfer size in decimal", 2),
          Choose("Enter Data transfer size in the SETUP", 2), Choose("Enter wIndex", 0), Choose("Enter wValue", 0)});
    EXPECT_TRUE(DFW_DebugControlTransfer());
    EXPECT_TRUE(Logged("Direction:  1  InWIndex:  0x0  wValue:  0x0\nData Length 2d  Data Length in setup packet 2d"));
    EXPECT_EQ(StatusOf("Control transfer succeeded\n"), TEST_STATUS_PASS);
}

TEST_F(DeviceFramework, ARejectedPromptSendsNothing)
{
    Open(Plain(), nullptr, {Answer("Enter Control Recipient", OperatorReply::Cancel)});
    EXPECT_TRUE(DFW_DebugControlTransfer()) << "an error line does not fail the test";
    EXPECT_EQ(StatusOf("User aborted test."), TEST_STATUS_ERROR);
    EXPECT_FALSE(Logged("Sending control transfer"));
}

TEST_F(DeviceFramework, ADeviceAtTheWrongSpeedCannotBeTested)
{
    CXhciHelper& helper = Open(Plain(UsbSpeed::High));
    unsigned char index = 0;
    unsigned char value = 0;
    EXPECT_EQ(helper.InitializeChapter9Tests(&index, &value, DeviceStateConfigured, "Speed", usb_speed::Gen1x1),
              0x90000000u);
    EXPECT_EQ(StatusOf("Device is not operating at expected speed (SuperSpeed expected)."), TEST_STATUS_ERROR);
    EXPECT_TRUE(Requirement("(USB3: 9."));
}

} // namespace
