// TD 9.3 on the bench: configurations drawn as their functions, an Interface
// Association descriptor (IAD) heading the functions that have one.
//
//   configuration                              line                                                        requirement
//   IAD first interface 1 as the first function "Unexpected Interface Association First Interface"        263
//   IAD bInterfaceCount 3 over 2 interfaces     "Found 2 interfaces;  Expected 3 from Interface Association" 263
//   IAD bLength 9                               "Interface Association Descriptor has wrong bLength : 0x09"  266
//   IAD bFunctionClass 0                        none                                                         264
//   xhci.device.short_configuration            none (the configuration cannot be read)                     69
#include "HostchecksFixture.h"

#include "benchsim/xhci/UsbDescriptorSet.h"
#include "hostchecks/framework/DeviceFrameworkTests.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

namespace {

constexpr std::uint8_t kAudioClass = 0x01;

// One descriptor of a drawn configuration.
struct Piece {
    // An IAD over `count` interfaces from `first`, or (count 0) interface `first`.
    std::uint8_t first;
    std::uint8_t count = 0;
    std::uint8_t functionClass = kAudioClass;
    std::uint8_t length = 8;
};

Piece Iad(std::uint8_t first, std::uint8_t count) { return {first, count}; }
Piece Interface(std::uint8_t number) { return {number}; }

// A configuration (value 1) of the pieces, in order.
Bytes Configuration(const std::vector<Piece>& pieces)
{
    Bytes bytes{9, 2, 0, 0, 0, 1, 0, 0xA0, 50};
    for (const Piece& piece : pieces) {
        if (piece.count == 0) {
            bytes.insert(bytes.end(), {9, 4, piece.first, 0, 0, 0xFF, 0, 0, 0});
            ++bytes[4];
            continue;
        }
        Bytes iad{piece.length, 11, piece.first, piece.count, piece.functionClass, 0, 0, 0};
        iad.resize(piece.length, 0);
        bytes.insert(bytes.end(), iad.begin(), iad.end());
    }
    bytes[2] = static_cast<std::uint8_t>(bytes.size());
    bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

struct AssociationCase {
    const char* name;
    std::vector<Piece> pieces;
    bool passes;
    std::vector<const char*> lines;   // logged
    const char* requirement;          // logged under the fail status; null for none
};

class InterfaceAssociation : public HostchecksTest, public testing::WithParamInterface<AssociationCase> {
protected:
    //   [xHCI]
    //     1 |
    //   ["dut", Gen1x1]   one configuration drawn by the case; with the fault, when one is given
    void Open(const std::vector<Piece>& pieces, const char* fault = nullptr)
    {
        UsbDeviceSpec dut = UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("dut");
        UsbDescriptorSet set = UsbDescriptorSet::Made(UsbSpeed::Gen1x1, dut.identity, {});
        set.configurations[0] = Configuration(pieces);
        dut.descriptors = std::move(set);
        BenchBuilder builder;
        builder.xhci().usbDevice(1, dut);
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        m_State.SetVerbosity(Verbose);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
    }
    bool Requirement(const char* number) const
    {
        for (const std::string& line : Lines())
            if (line.find(number) != std::string::npos && StatusOf(line) == TEST_STATUS_FAIL)
                return true;
        return false;
    }
};

TEST_P(InterfaceAssociation, IsCheckedAgainstTheInterfaces)
{
    const AssociationCase& c = GetParam();
    Open(c.pieces);
    EXPECT_EQ(Run_9_03_InterfaceAssociationDescriptorTest(DeviceStateConfigured, 0), c.passes);
    for (const char* line : c.lines)
        EXPECT_TRUE(Logged(line)) << line;
    if (c.requirement != nullptr) {
        EXPECT_TRUE(Requirement(c.requirement)) << c.requirement;
    }
}

const AssociationCase kAssociationCases[] = {
    {"NoAssociations",
     {Interface(0), Interface(1)},
     true,
     {"Function #1 does not have an Interface Association Descriptor.",
      "Function #2 does not have an Interface Association Descriptor.",
      "This device does not contain an Interface Association Descriptor."},
     nullptr},
    {"AnAssociationAndALoneInterface",
     {Iad(0, 2), Interface(0), Interface(1), Interface(2)},
     true,
     {" Found Interface Descriptor with number : 1",
      "Configuration contains 2 functions, with 1 Interface Association descriptor and 3 interfaces.",
      "  1 interface is not contained in an Interface Association Descriptor."},
     nullptr},
    {"TooFewInterfacesInTheAssociation",
     {Iad(0, 3), Interface(0), Interface(1)},
     false,
     {"Found 2 interfaces;  Expected 3 from Interface Association Descriptor."},
     "(USB3: 9.6.4.3)"},
    {"AFirstInterfaceOutOfOrder",
     {Iad(1, 2), Interface(1), Interface(2)},
     false,
     {"Unexpected Interface Association First Interface :  expected value: 0, actual value: 1",
      "Expected Interface Number : 0", "Expected Interface Number : 1"},
     "(USB3: 9.6.4.3)"},
    {"AWrongLength",
     {Piece{0, 1, kAudioClass, 9}, Interface(0)},
     false,
     {"Interface Association Descriptor has wrong bLength : 0x09"},
     "(USB3: 9.6.4.6)"},
    {"NoFunctionClass",
     {Piece{0, 1, 0, 8}, Interface(0)},
     false,
     {"  bFunctionClass = 0x00"},
     "(USB3: 9.6.4.4)"},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfaceAssociation, testing::ValuesIn(kAssociationCases),
                         [](const auto& info) { return std::string(info.param.name); });

//   the device stops short of its whole configuration (xhci.device.short_configuration)
TEST_F(InterfaceAssociation, AnUnreadableConfigurationFails)
{
    Open({Iad(0, 2), Interface(0), Interface(1)}, "xhci.device.short_configuration");
    EXPECT_FALSE(Run_9_03_InterfaceAssociationDescriptorTest(DeviceStateConfigured, 0));
    EXPECT_TRUE(Requirement("(USB3: 9.4.3.6)"));
    EXPECT_FALSE(Logged("Device has"));
}

} // namespace
