// The BOS and configuration descriptor readers: their capabilities,
// interfaces and functions over crafted bytes, and reads from bench devices.
#include "HostchecksFixture.h"

#include "conformkit/log/Logger.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/logging/DeviceInfoLog.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <vector>

namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Two kinds of test share this fixture: those that hand crafted bytes straight to a reader, and
// those that open a bench device and let the reader fetch its descriptors.
class Readers : public HostchecksTest {
protected:
    // Runs before each test, so the tests over crafted bytes have it too, although they never call
    // OpenWith.
    Readers() { InitXhciHelper(nullptr); }

    //   [xHCI]
    //     1 |
    //   [device]   with the configurations given, when any
    CXhciHelper& OpenWith(UsbDeviceSpec device)
    {
        Install(BenchBuilder().xhci().usbDevice(1, device));
        EXPECT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
        CXhciHelper& helper = *XhciHelper();
        // One bench connector shows up as two root ports: a SuperSpeed device is found on port 5,
        // a slower one on port 1. Asking on the wrong one would leave the helper without its
        // device.
        helper.SetDevice(helper.GetTestServices()->FindDevice(usb_speeds::IsSuperSpeed(device.speed) ? 5 : 1, 0));
        EXPECT_NE(helper.GetDevice(), nullptr);
        m_State.Clear();
        return helper;
    }
};

// A BOS with a USB 2.0 extension, two SuperSpeed capabilities and a SuperSpeedPlus one.
Bytes8 TwoSuperSpeedCapabilities()
{
    // The fifth byte declares four capabilities and has to agree with the blocks added below: one
    // extension, two SuperSpeed and one SuperSpeedPlus.
    Bytes8 bos = {5, 15, 0, 0, 4, 7, 16, 2, 2, 0, 0, 0};
    // The two SuperSpeed blocks differ only in their attributes, 0x00 and 0x02, which lets a test
    // tell which of them a reader kept.
    for (std::uint8_t attributes : {0x00, 0x02})
        bos.insert(bos.end(), {10, 16, 3, attributes, 0x0E, 0, 1, 10, 0xFF, 7});
    bos.insert(bos.end(), {12, 16, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Fills in the total length once all blocks are there: 5 + 7 + 2 * 10 + 12 = 44. Only the low
    // byte is written, so the block must stay below 256 bytes.
    bos[2] = static_cast<std::uint8_t>(bos.size());
    return bos;
}

TEST_F(Readers, TheFirstCapabilityOfATypeGetsItsPointerAndAllAreCounted)
{
    CBOSDescriptor reader;
    const Bytes8 bos = TwoSuperSpeedCapabilities();
    EXPECT_EQ(reader.SetDescriptors(bos.data(), nullptr), 0u);
    ASSERT_NE(reader.GetSSDesc(), nullptr);
    EXPECT_EQ(reader.GetSSDesc()->bmAttributes, 0x00) << "the first one";
    EXPECT_TRUE(reader.SupportsSuperSpeed());
    EXPECT_NE(reader.Get20ExtensionDesc(), nullptr);
    EXPECT_EQ(reader.GetContainer(), nullptr);
    EXPECT_EQ(reader.Count(3), 2);
    EXPECT_EQ(reader.Count(0x0A), 1) << "no pointer of its own, still counted";
    EXPECT_EQ(reader.GetDescriptorsOfType(3)->size(), 2u);
    const CDescriptorRangeIterator first = reader.FindFirst(3);
    // The end of the range means "not found". It is checked before the iterator is used as a
    // starting point or read.
    ASSERT_NE(first, reader.GetRange().end());
    // From a position that is itself of the wanted type the search starts behind it; otherwise it
    // would return the same descriptor again and a loop over the matches would not end.
    const CDescriptorRangeIterator second = reader.FindNext(first, 3);
    ASSERT_NE(second, reader.GetRange().end());
    EXPECT_EQ(second.Position()->bLength, 10);
    EXPECT_EQ(reader.FindNext(second, 3), reader.GetRange().end());
    // From a position on another descriptor the search starts there.
    EXPECT_EQ(reader.FindNext(reader.GetRange().begin(), 0x0A), reader.FindFirst(0x0A));
    // The release comes from a device. Bytes set by hand bring none, so the value stays empty
    // instead of reading as 0.
    EXPECT_FALSE(reader.BcdUsb().has_value());
    EXPECT_EQ(reader.SetDescriptors(nullptr, nullptr), 0x80000000u);
}

TEST_F(Readers, ABosReadFromAUsb20DeviceStopsAtItsRelease)
{
    UsbDeviceSpec plain = UsbDeviceSpec::Device(UsbSpeed::High);
    plain.identity.bcdUSB = 0x0200;
    CXhciHelper& helper = OpenWith(plain);
    CBOSDescriptor reader;
    reader.SetDevice(helper.GetDevice());
    // Marked after the device is opened, so that requests sent during the opening are not counted
    // against the reader.
    const std::uint64_t mark = TheBench().events().mark();
    // The reader learns the release first and gives up at 2.00. The event check below proves that
    // no BOS request went out, which the return value alone would not show.
    EXPECT_EQ(reader.ReadDescriptors(), 0x80000000u);
    EXPECT_EQ(reader.BcdUsb(), std::optional<std::uint16_t>(0x0200));
    EXPECT_TRUE(Logged("BOS descriptors not supported for USB version 2.00 devices."));
    EXPECT_TRUE(TheBench().events().select([](const BenchEvent& e) { return e.text.find("BOS") != std::string::npos; },
                                           mark)
                    .empty());
}

TEST_F(Readers, ABosReadFromAGen1DeviceHoldsItsCapabilities)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    CBOSDescriptor reader;
    reader.SetDevice(helper.GetDevice());
    // The length read is returned: header 5 + USB 2 extension 7 + SuperSpeed 10 + container 20 =
    // 42 = 0x2A.
    EXPECT_EQ(reader.ReadDescriptors(), 0x2Au);
    EXPECT_TRUE(reader.SupportsSuperSpeed());
    EXPECT_NE(reader.GetContainer(), nullptr);
    // The same device keeps what was read; another one drops it.
    reader.SetDevice(helper.GetDevice());
    EXPECT_NE(reader.GetSSDesc(), nullptr);
    // Null counts as another device, so the descriptors read before are dropped and their pointers
    // become null.
    reader.SetDevice(nullptr);
    EXPECT_EQ(reader.GetSSDesc(), nullptr);
}

// A configuration: an IAD over interfaces 0 and 1 (interface 0 with an
// alternate setting), then interface 2 alone.
Bytes8 AssociatedInterfaces()
{
    Bytes8 bytes = {9, 2, 0, 0, 3, 1, 0, 0x80, 50};
    // The association starts at interface 0 and covers two interfaces, so interface 2 lies outside
    // it and forms a function of its own.
    bytes.insert(bytes.end(), {8, 11, 0, 2, 0x0E, 3, 0, 0});
    bytes.insert(bytes.end(), {9, 4, 0, 0, 0, 0x0E, 1, 0, 0});
    bytes.insert(bytes.end(), {9, 4, 0, 1, 1, 0x0E, 1, 0, 0});
    bytes.insert(bytes.end(), {7, 5, 0x81, 1, 0, 4, 1});
    bytes.insert(bytes.end(), {9, 4, 1, 0, 0, 0x0E, 2, 0, 0});
    bytes.insert(bytes.end(), {9, 4, 2, 0, 0, 0xFF, 0, 0, 0});
    // The total length is 9 + 8 + 9 + 9 + 7 + 9 + 9 = 60. It is set last, so a descriptor added
    // above is included.
    bytes[2] = static_cast<std::uint8_t>(bytes.size());
    return bytes;
}

TEST_F(Readers, AConfigurationIsCutIntoInterfacesAndFunctions)
{
    // Raised before the reader is constructed, because the creation line checked next is logged by
    // the constructor.
    m_State.SetVerbosity(Verbose);
    CConfigDescriptor reader(0, true);
    EXPECT_TRUE(Logged("Created Configuration Descriptor Object: index = 0x00, other speed = TRUE"));
    const Bytes8 bytes = AssociatedInterfaces();
    EXPECT_EQ(reader.SetDescriptors(bytes.data(), nullptr), 0u);
    EXPECT_EQ(reader.TotalLength(), bytes.size());
    // The bytes hold four interface descriptors, but the alternate setting of interface 0 does not
    // count as an interface of its own.
    EXPECT_EQ(reader.InterfaceCount(), 3u);
    EXPECT_EQ(reader.FunctionCount(), 2u);
    const auto functions = reader.GetFunctionList();
    ASSERT_EQ(functions->size(), 2u);
    // The first function runs from its association descriptor to the end of interface 1, 42 bytes.
    // With the 9-byte header and the 9 bytes of interface 2 this gives the whole 60, so no byte is
    // lost or held twice.
    EXPECT_EQ((*functions)[0].Length(), 8 + 9 + 9 + 7 + 9);
    EXPECT_EQ((*functions)[1].Length(), 9);
    const auto interfaces = reader.GetInterfaceList();
    ASSERT_EQ(interfaces->size(), 3u);
    // Interface 0 keeps its alternate setting and endpoint inside its range.
    EXPECT_EQ((*interfaces)[0].Length(), 9 + 9 + 7);

    // A copy holds its own bytes.
    CConfigDescriptor copy(reader);
    reader.Reset();
    EXPECT_EQ(reader.GetRange().Length(), 0);
    EXPECT_EQ(copy.FunctionCount(), 2u);
    EXPECT_EQ(copy.GetRange().Length(), bytes.size());
}

TEST_F(Readers, AConfigurationIsReadWholeOrByLength)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    m_State.SetVerbosity(Verbose);
    CConfigDescriptor reader(0, false);
    reader.SetDevice(helper.GetDevice());
    // A length of 9 fetches the header alone, and TotalLength() then gives the 9 bytes held, not
    // the 0x2C the header announces.
    EXPECT_EQ(reader.ReadDescriptors(9), 9u);
    EXPECT_EQ(reader.TotalLength(), 9);
    EXPECT_EQ(reader.GetRange().Length(), 9);
    // A length of 0 asks for the whole configuration, which replaces the header read before.
    EXPECT_EQ(reader.ReadDescriptors(0), 0x2Cu);
    EXPECT_EQ(reader.InterfaceCount(), 1u);
    EXPECT_TRUE(Logged("Read Configuration descriptor."));
    // Without a device, and with USB traffic allowed, nothing is read.
    CConfigDescriptor orphan(0, false);
    EXPECT_EQ(orphan.ReadDescriptors(0), 0x80008008u);
    EXPECT_EQ(StatusOf("No Device has been set."), TEST_STATUS_ERROR);
}

// A device whose configuration block the bench gives: its descriptors made
// for the speed, with the configurations replaced.
UsbDeviceSpec WithConfigurations(std::vector<Bytes8> configurations, std::uint8_t declared)
{
    UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::High);
    UsbDescriptorSet set =
        UsbDescriptorSet::Made(UsbSpeed::High, device.identity, UsbDescriptorSet::PlainInterfaces(UsbSpeed::High));
    set.configurations.clear();
    for (Bytes8& configuration : configurations)
        set.configurations.push_back(std::move(configuration));
    // The declared number is independent of the blocks given, so a test can make a device that
    // answers more configurations than it declares.
    set.device[17] = declared;
    device.descriptors = set;
    return device;
}

TEST_F(Readers, TheFirstInterfacesOfEveryFunctionAreListed)
{
    CXhciHelper& helper = OpenWith(WithConfigurations({AssociatedInterfaces()}, 1));
    std::vector<unsigned char> interfaces;
    EXPECT_FALSE(ReturnCodeFailed(helper.GetListOfAllInterfaces(0, interfaces)));
    // Interface 1 is left out because it is the second one of the associated function. Interface 2
    // has no association and is listed as the first and only one of its own.
    EXPECT_EQ(interfaces, (std::vector<unsigned char>{0, 2}));
    EXPECT_TRUE(Logged("Interface Number 0 is the first interface for this function\n"));
    EXPECT_TRUE(Logged("Interface Number 2 is the only interface for this function\n"));
}

TEST_F(Readers, ASecondAssociationInsideTheFirstStopsTheList)
{
    Bytes8 bytes = AssociatedInterfaces();
    // Another IAD before interface 1.
    const Bytes8 iad = {8, 11, 1, 1, 0x0E, 3, 0, 0};
    // The offset skips the header, the first association, both settings of interface 0 and the
    // endpoint: 9 + 8 + 9 + 9 + 7 = 42, the start of interface 1. The new association claims an
    // interface that the first one already covers.
    bytes.insert(bytes.begin() + 9 + 8 + 9 + 9 + 7, iad.begin(), iad.end());
    // The length grows from 60 to 68 and has to be written again, or the last 8 bytes would lie
    // outside the declared block.
    bytes[2] = static_cast<std::uint8_t>(bytes.size());
    CXhciHelper& helper = OpenWith(WithConfigurations({bytes}, 1));
    std::vector<unsigned char> interfaces;
    helper.GetListOfAllInterfaces(0, interfaces);
    EXPECT_EQ(StatusOf("(USB3: 9.6.4.3) The Interface Association descriptor returned in response to a "
                       "GetDescriptor(Configuration) request must return the number of contiguous interfaces that are "
                       "associated with this function in the bInterfaceCount field."),
              TEST_STATUS_FAIL);
    // The list stays empty: not even interface 0, which comes before the misplaced association, is
    // handed out.
    EXPECT_TRUE(interfaces.empty());
}

Bytes8 PlainConfiguration(std::uint8_t value)
{
    // One header and one interface, 9 + 9 = 18 bytes. Only bConfigurationValue varies, and that is
    // what the counting compares.
    return {9, 2, 18, 0, 1, value, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFF, 0, 0, 0};
}

TEST_F(Readers, ConfigurationsAreCountedByTheirDistinctValues)
{
    CXhciHelper& same = OpenWith(WithConfigurations({PlainConfiguration(1), PlainConfiguration(1)}, 2));
    std::uint8_t count = 0;
    // Both blocks carry the value 1, so two declared configurations count as one.
    CountDistinctConfigurations(same.GetDevice(), count, false);
    EXPECT_EQ(count, 1);
    ZelCommon_CloseTestSuite();

    // Declaring one and answering two: the second is dumped, in red.
    CXhciHelper& more = OpenWith(WithConfigurations({PlainConfiguration(1), PlainConfiguration(2)}, 1));
    // The count is not limited by the device descriptor: one configuration is declared, but a
    // second one answers with a new value and is counted.
    CountDistinctConfigurations(more.GetDevice(), count, false);
    EXPECT_EQ(count, 2);
    m_State.SetVerbosity(Verbose);
    ZelHelper_LogFullDescriptors(Verbose);
    const std::string warning = "This configuration (index = 1) is not declared in the device descriptor";
    ASSERT_TRUE(Logged(warning));
    // The format is looked up in the entries themselves. The assertion above ensures that at least
    // one entry matches, so the loop cannot pass without checking anything.
    for (const auto& entry : m_State.Entries()) {
        if (entry.text == warning) {
            EXPECT_EQ(entry.format, ZelLogger::m_sBaseUngoodFormat);
        }
    }
}

} // namespace
