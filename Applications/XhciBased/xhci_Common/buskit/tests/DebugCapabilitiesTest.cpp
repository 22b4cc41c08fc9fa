#include "BuskitTestSupport.h"
#include "groundwork/Clock.h"
#include "buskit/DebugCapabilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Settings = std::map<std::string, std::string>;

struct Flags {
    bool noUsb, all, dev, bos, config, string, hub;
    bool operator==(const Flags&) const = default;
};

struct CapsCase {
    const char* name;
    Settings settings;
    Flags flags;
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

class DebugCaps : public BuskitTest, public ::testing::WithParamInterface<CapsCase> {
protected:
    void SetUp() override
    {
        BuskitTest::SetUp();
        for (const auto& [key, value] : GetParam().settings)
            SetSetting(key.c_str(), value.c_str());
    }
    void TearDown() override
    {
        CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
        BuskitTest::TearDown();
    }
};

TEST_P(DebugCaps, SettingsGiveFlags)
{
    const CUSBDebugCapabilitiesJanitor janitor(true);
    const auto& caps = GetUsbDebugCaps();
    const Flags flags{caps.NoUsbInteraction(),  caps.AllDescriptorsHardCoded(), caps.DevDescHardCoded(),
                      caps.BOSDescHardCoded(),  caps.ConfigDescHardCoded(),     caps.StringDescHardCoded(),
                      caps.HubDescHardCoded()};
    EXPECT_EQ(flags, GetParam().flags);
    EXPECT_EQ(DebugCapNoUsb(), GetParam().flags.noUsb);
    EXPECT_EQ(DebugCapRequiresUsb(), !GetParam().flags.noUsb);
    EXPECT_EQ(DebugCapAllDescHardCoded(), GetParam().flags.all);
    EXPECT_EQ(DebugCapDevDescHardCoded(), GetParam().flags.dev);
    EXPECT_EQ(DebugCapBOSDescHardCoded(), GetParam().flags.bos);
    EXPECT_EQ(DebugCapConfigDescHardCoded(), GetParam().flags.config);
    EXPECT_EQ(DebugCapStringDescHardCoded(), GetParam().flags.string);
    EXPECT_EQ(DebugCapHubDescHardCoded(), GetParam().flags.hub);
    // Type by type: the flag of its kind, or every type when all are built in.
    const std::map<unsigned char, bool> byType = {{1, GetParam().flags.dev},   {2, GetParam().flags.config},
                                                  {3, GetParam().flags.string}, {15, GetParam().flags.bos},
                                                  {41, GetParam().flags.hub},   {42, GetParam().flags.hub},
                                                  {6, false},                   {255, false}};
    for (const auto& [type, fake] : byType)
        EXPECT_EQ(DebugCapNeedFakeDescriptor(type), fake || GetParam().flags.all) << unsigned(type);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DebugCaps,
    ::testing::Values(
        CapsCase{"None", {}, {false, false, false, false, false, false, false}},
        CapsCase{"NoUsbImpliesEverything",
                 {{"NoUsbInteraction", "true"}, {"DevDescHardCoded", "false"}, {"HubDescHardCoded", "false"}},
                 {true, true, true, true, true, true, true}},
        CapsCase{"HubOnly", {{"HubDescHardCoded", "true"}}, {false, false, false, false, false, false, true}},
        CapsCase{"StringOnly", {{"StringDescHardCoded", "true"}}, {false, false, false, false, false, true, false}},
        CapsCase{"EachKind",
                 {{"DevDescHardCoded", "true"}, {"BOSDescHardCoded", "true"}, {"ConfigDescHardCoded", "true"}},
                 {false, false, true, true, true, false, false}},
        CapsCase{"NoUsbFalse", {{"NoUsbInteraction", "false"}, {"BOSDescHardCoded", "true"}},
                 {false, false, false, true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

using Bytes = std::vector<uint8_t>;

Bytes Copy(const uint8_t* bytes, std::size_t length) { return bytes != nullptr ? Bytes(bytes, bytes + length) : Bytes(); }

// A string descriptor of an ASCII text, as the USB specification lays it out.
Bytes StringDescriptor(const std::string& text)
{
    Bytes bytes = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

struct GoldenCase {
    const char* name;
    unsigned char type;
    unsigned char index;
    Bytes bytes; // empty: null
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class BuiltInDescriptors : public BuskitTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(BuiltInDescriptors, GoldenBytes)
{
    SetSetting("NoUsbInteraction", "true");
    const CUSBDebugCapabilitiesJanitor janitor(true);
    EXPECT_TRUE(DebugCapNeedFakeDescriptor(GetParam().type));
    for (unsigned short language : {0x0409, 0x0000}) {
        const uint8_t* bytes = DebugCapGetFakeDesc(GetParam().type, GetParam().index, language);
        EXPECT_EQ(Copy(bytes, GetParam().bytes.size()), GetParam().bytes);
        if (GetParam().bytes.empty()) {
            EXPECT_EQ(bytes, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, BuiltInDescriptors,
    ::testing::Values(
        GoldenCase{"DeviceUsb3", 1, 0, {0x12, 0x01, 0x20, 0x03, 0x09, 0x00, 0x20, 0x09, 0x87, 0x28, 0x01, 0x00, 0x00,
                                        0x01, 0x02, 0x01, 0x00, 0x01}},
        GoldenCase{"Configuration", 2, 7, {0x09, 0x02, 0x19, 0x00, 0x05, 0x01, 0x00, 0xE0, 0x00, 0x09, 0x04, 0x00, 0x00,
                                           0x00, 0x09, 0x00, 0x01, 0x00, 0x07, 0x05, 0x81, 0x03, 0x40, 0x00, 0x04}},
        GoldenCase{"LanguageIds", 3, 0, {0x04, 0x03, 0x09, 0x04}},
        GoldenCase{"Product", 3, 1, StringDescriptor("Enhanced SuperSpeed MA USB Virtual Hub")},
        GoldenCase{"Manufacturer", 3, 2, StringDescriptor("Quillmark")},
        GoldenCase{"Manufacturer2", 3, 8, StringDescriptor("Manufacturer 2")},
        GoldenCase{"BeyondStringTable", 3, 9, {}},
        GoldenCase{"Usb2HubBlock", 41, 0,
                   [] {
                       Bytes hub(71, 0);
                       const Bytes head = {0x09, 0x29, 0x04, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x1E};
                       std::copy(head.begin(), head.end(), hub.begin());
                       return hub;
                   }()},
        GoldenCase{"SuperSpeedHubForType42", 42, 0, {0x0C, 0x2A, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        GoldenCase{"Bos", 15, 0,
                   {0x05, 0x0F, 0x7F, 0x00, 0x08, 0x07, 0x10, 0x02, 0x06, 0x00, 0x00, 0x00, 0x0A, 0x10, 0x03, 0x00,
                    0x0E, 0x00, 0x01, 0x04, 0xE7, 0x00, 0x14, 0x10, 0x04, 0x00, 0x5C, 0xF3, 0xEE, 0x30, 0xD5, 0x07,
                    0x49, 0x25, 0xB0, 0x01, 0x80, 0x2D, 0x79, 0x43, 0x4C, 0x30, 0x1C, 0x10, 0x0A, 0x00, 0x23, 0x00,
                    0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x30, 0x00, 0x05, 0x00, 0xB0, 0x00, 0x05, 0x00, 0x31, 0x40,
                    0x0A, 0x00, 0xB1, 0x40, 0x0A, 0x00, 0x03, 0x10, 0x0B, 0x12, 0x10, 0x06, 0x00, 0x5C, 0x01, 0x00,
                    0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x30, 0x01, 0x18, 0x10, 0x08, 0x00, 0x06,
                    0x00, 0x32, 0x00, 0x96, 0x00, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x00, 0xFF,
                    0xFF, 0x00, 0x00, 0x0C, 0x10, 0x09, 0x00, 0x06, 0x00, 0x01, 0x00, 0x2C, 0x91, 0x01, 0x3E}},
        GoldenCase{"QualifierNotServed", 6, 0, {}},
        GoldenCase{"OtherTypeNotServed", 255, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, OtherGettersAndSpeed)
{
    const CUSBDebugCapabilitiesJanitor janitor(true);
    const auto& caps = GetUsbDebugCaps();
    EXPECT_EQ(Copy(caps.GetDevQualDesc(), 10), (Bytes{0x0A, 0x06, 0x01, 0x02, 0x09, 0x00, 0x00, 0x40, 0x01, 0x00}));
    EXPECT_EQ(caps.GetUsb2HubDesc()[1], 0x29);
    EXPECT_EQ(caps.GetDeviceSpeed(), 3u);
    EXPECT_EQ(DebugCapGetFakeConfigDesc(3, true), caps.GetConfigDesc(0, false));
}

TEST_F(BuskitTest, WithoutTheModeObject)
{
    CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
    EXPECT_EQ(DebugCapGetDeviceSpeed(), 3u);
    EXPECT_TRUE(DebugCapRequiresUsb());
    EXPECT_FALSE(DebugCapNeedFakeDescriptor(1));
    EXPECT_EQ(DebugCapGetFakeDesc(1, 0, 0), nullptr);
    EXPECT_EQ(DebugCapGetFakeConfigDesc(0, false), nullptr);
    EXPECT_EQ(ThrownText([] { GetUsbDebugCaps(); }), "Internal Error: NULL USBDebugCapabilities object.");
    EXPECT_EQ(ThrownStatus([] { GetUsbDebugCaps(); }), TEST_STATUS_ABORT);
}

TEST_F(BuskitTest, SecondSetupKeepsTheFirstObject)
{
    CUSBDebugCapabilities::SetupUsbDebugCapabilities();
    const auto* first = &GetUsbDebugCaps();
    SetSetting("NoUsbInteraction", "true");
    CUSBDebugCapabilities::SetupUsbDebugCapabilities();
    EXPECT_EQ(&GetUsbDebugCaps(), first);
    EXPECT_FALSE(DebugCapNoUsb());
    CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
    CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
    EXPECT_EQ(sTheUsbDebugCapabilitiesObject, nullptr);
}

struct CustomCase {
    const char* name;
    Settings settings;
    bool custom;
    bool binary;
};

void PrintTo(const CustomCase& c, std::ostream* os) { *os << c.name; }

class CustomDescriptor : public BuskitTest, public ::testing::WithParamInterface<CustomCase> {};

TEST_P(CustomDescriptor, Settings)
{
    for (const auto& [key, value] : GetParam().settings)
        SetSetting(key.c_str(), value.c_str());
    EXPECT_EQ(UseCustomConfigDescriptor(), GetParam().custom);
    EXPECT_EQ(IsBinaryCustomConfigDescriptorFile(), GetParam().binary);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CustomDescriptor,
    ::testing::Values(CustomCase{"Missing", {}, false, false},
                      CustomCase{"OffWithBinary", {{"UseCustomDescriptor", "0"}, {"CustomDescriptorBinary", "1"}}, false,
                                 false},
                      CustomCase{"OnText", {{"UseCustomDescriptor", "1"}}, true, false},
                      CustomCase{"OnBinary", {{"UseCustomDescriptor", "2"}, {"CustomDescriptorBinary", "1"}}, true, true},
                      CustomCase{"Unreadable", {{"UseCustomDescriptor", "yes"}}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuperMUTT, DelayPausesOneMicrosecondOfClockTime)
{
    ManualClock clock;
    const ClockOverride installed(clock);
    const auto before = Clock::now();
    SuperMUTTControlTransferDelay();
    EXPECT_EQ(Clock::now() - before, std::chrono::microseconds(1));
}

} // namespace
