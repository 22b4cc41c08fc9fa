// The string descriptor check: descriptor zero first, then the indexed string
// in every language it lists, each answer checked, with the requirements it breaks.
#include "HostchecksFixture.h"

#include "hostchecks/checks/StringDescriptorTest.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

namespace {

constexpr std::uint8_t kProduct = 2; // iProduct of the bench's made descriptors

class StringDescriptors : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [Gen1 device]  with the strings given (index: descriptor bytes)
    CXhciHelper& OpenWith(const std::map<std::uint8_t, Bytes>& strings)
    {
        UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::Gen1x1);
        UsbDescriptorSet set = UsbDescriptorSet::Made(UsbSpeed::Gen1x1, device.identity,
                                                      UsbDescriptorSet::PlainInterfaces(UsbSpeed::Gen1x1));
        for (const auto& [index, bytes] : strings)
            set.strings[index] = bytes;
        device.descriptors = set;
        Install(BenchBuilder().xhci().usbDevice(1, device));
        EXPECT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
        CXhciHelper& helper = *XhciHelper();
        helper.SetDevice(helper.GetTestServices()->FindDevice(5, 0));
        m_State.Clear();
        return helper;
    }
};

TEST_F(StringDescriptors, AConformingStringIsShownInEachLanguage)
{
    CXhciHelper& helper = OpenWith({{0, {6, 3, 0x09, 0x04, 0x07, 0x04}}});
    EXPECT_EQ(helper.CheckStringDescriptor(kProduct, "iProduct", false), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Checking iProduct String Descriptor: index = 0x02.",
                                                 "String Descriptor : \"Bench device\". (ENGLISH_US)",
                                                 "String Descriptor : \"Bench device\". (GERMAN)"}));
}

TEST_F(StringDescriptors, IndexZeroIsNoStringAndAskedNothing)
{
    CXhciHelper& helper = OpenWith({});
    const std::size_t events = TheBench().events().size();
    EXPECT_EQ(helper.CheckStringDescriptor(0, nullptr, false), 0u);
    EXPECT_EQ(helper.CheckStringDescriptor(0, "", true), 0x80008009u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Checking String Descriptor: index = 0x00.",
                                                 "The device omits this string descriptor.",
                                                 "Checking String Descriptor: index = 0x00.",
                                                 "The device omits this required string descriptor."}));
    EXPECT_EQ(TheBench().events().size(), events);
}

struct BadString {
    const char* name;
    std::map<std::uint8_t, Bytes> strings;
    RETURN_CODE result;
    std::vector<std::string> lines; // after the first
};

void PrintTo(const BadString& row, std::ostream* out) { *out << row.name; }

class BadStrings : public StringDescriptors, public ::testing::WithParamInterface<BadString> {};

TEST_P(BadStrings, LogTheRequirementTheyBreak)
{
    CXhciHelper& helper = OpenWith(GetParam().strings);
    EXPECT_EQ(helper.CheckStringDescriptor(kProduct, "iProduct", false), GetParam().result);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, GetParam().lines);
}

const BadString kBadStrings[] = {
    {"OddLanguageTable", {{0, {5, 3, 0x09, 0x04, 0x00}}}, 0x8000400Cu,
     {"Invalid string descriptor length : 0x05\n"}},
    {"NoLanguages", {{0, {2, 3}}}, 0x8000400Cu,
     {"Device did not return any LANGID codes\n",
      "(USB3: 9.6.9.7) String descriptor Zero for all languages returns a string descriptor that contains an array "
      "of 2-byte LANGID codes supported by the device."}},
    {"LanguageTableOfAnotherType", {{0, {4, 2, 0x09, 0x04}}}, 0x8000400Cu,
     {"Invalid string descriptor type : 0x02", "(USB3: 9.6.9.6) The bDescriptorType of all string descriptors must be 3."}},
    {"EmptyStringInBothLanguages", {{0, {6, 3, 0x09, 0x04, 0x00, 0x01}}, {kProduct, {2, 3}}}, 0x8000400Cu,
     {"Get string descriptor with LANGID : 0x0409 returned invalid string descriptor length : 0x02, meaning it "
      "returned no string.",
      "(USB3: 9.6.9.4) bLength of a UNICODE string descriptor is 2 + length in bytes of the string.",
      "Unrecognized Language ID: 0x0100",
      "Get string descriptor with LANGID : 0x0100 returned invalid string descriptor length : 0x02, meaning it "
      "returned no string.",
      "(USB3: 9.6.9.4) bLength of a UNICODE string descriptor is 2 + length in bytes of the string."}},
    {"StringOfAnotherType", {{kProduct, {4, 1, 'A', 0}}}, 0x8000400Cu,
     {"Get string descriptor with LANGID : 0x0409 returned invalid string descriptor type : 0x01.",
      "(USB3: 9.6.9.6) The bDescriptorType of all string descriptors must be 3."}},
    {"StringShorterThanItSays", {{kProduct, {12, 3, 'A', 0}}}, 0x8000400Bu,
     {"Get string descriptor with LANGID : 0x0409 failed.",
      "(USB3: 9.4.3.5) Devices must support a valid GetDescriptor(String) request."}},
};

INSTANTIATE_TEST_SUITE_P(Bench, BadStrings, ::testing::ValuesIn(kBadStrings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringDescriptors, AMissingStringStallsInEveryLanguage)
{
    CXhciHelper& helper = OpenWith({});
    EXPECT_EQ(helper.CheckStringDescriptor(9, "iConfiguration", false), 0x80004008u);
    EXPECT_EQ(StatusOf("Get string descriptor with LANGID : 0x0409 failed."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("(USB3: 9.4.3.5) Devices must support a valid GetDescriptor(String) request."),
              TEST_STATUS_FAIL);
}

} // namespace
