// Reading the device under test's descriptors on the bench: the two-step
// readers with their checks, and the descriptor dump a suite logs, as golden
// tables for a conforming device and for each descriptor fault of the bench.
#include "HostchecksFixture.h"

#include "groundwork/MemWrapper.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/logging/DeviceInfoLog.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <algorithm>
#include <sstream>

namespace {

// Connector 1's Enhanced SuperSpeed half, after the four USB 2 root ports.
constexpr std::uint8_t kGen1RootPort = 5;

// The tests open a device, with a bench fault if they want one, and compare either the return
// codes of the readers or the complete log as lines of text.
class DescriptorReading : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [device at `speed`, 1209:0001]   (with the fault, when one is given)
    CXhciHelper& OpenWith(UsbDeviceSpec device, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, device);
        // Without a fault the builder is left alone, so a null name gives a conforming device.
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
        CXhciHelper& helper = *XhciHelper();
        const std::uint8_t rootPort = usb_speeds::IsSuperSpeed(device.speed) ? kGen1RootPort : 1;
        helper.SetDevice(helper.GetTestServices()->FindDevice(rootPort, 0));
        EXPECT_NE(helper.GetDevice(), nullptr);
        // Drops the lines of the opening; the golden tables are compared with the whole log and
        // would not match otherwise.
        m_State.Clear();
        return helper;
    }

    // What one call logged: "status| text" lines.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : m_State.Entries()) {
            std::ostringstream line;
            // The status is written in hexadecimal without a prefix, so 0x20000000 becomes
            // "20000000| " in the tables.
            line << std::hex << entry.status << "| " << entry.text;
            lines.push_back(line.str());
        }
        return lines;
    }
};

// The 18 bytes are little-endian: 0x10, 0x03 is release 3.10, and 0x09, 0x12 at offset 8 is vendor
// 1209.
const std::vector<std::string> kDeviceDump = {
    "0| \n// Device Descriptor:",
    "0| /*    0h */  0x12, 0x01, 0x10, 0x03, 0x00, 0x00, 0x00, 0x09, 0x09, 0x12, 0x01, 0x00, 0x00, 0x01, 0x01, 0x02, "
    "0x03, 0x01, // Device",
    "0| --------------",
};
// All capabilities are in one log entry, with line breaks inside it. Each offset is the sum of the
// lengths before it: 5, then 5 + 7 = Ch, then Ch + Ah = 16h; the last 14h bytes end at the
// declared 2Ah.
const std::vector<std::string> kBosDump = {
    "0| \n// Full BOS Descriptor:",
    "0| /*    0h */  0x05, 0x0F, 0x2A, 0x00, 0x03, // BOS\n"
    "/*    5h */  0x07, 0x10, 0x02, 0x02, 0x00, 0x00, 0x00, // BOS Capability (USB 2 Extension)\n"
    "/*    Ch */  0x0A, 0x10, 0x03, 0x00, 0x0E, 0x00, 0x01, 0x0A, 0xFF, 0x07, // BOS Capability (SuperSpeed)\n"
    "/*   16h */  0x14, 0x10, 0x04, 0x00, 0x14, 0x21, 0x2E, 0x3B, 0x48, 0x55, 0x62, 0x6F, 0x7C, 0x89, 0x96, 0xA3, "
    "0xB0, 0xBD, 0xCA, 0xD7, // BOS Capability (Container ID)",
    "0| --------------",
};
// Two lines from the reader come before the heading, so the byte table is entry 3 here and entry 1
// in the other two dumps. A test below picks the tables by these positions.
const std::vector<std::string> kConfigurationDump = {
    "0| Created Configuration Descriptor Object: index = 0x00, other speed = FALSE",
    "0| Retrieving Full Configuration descriptor.",
    "0| Full Configuration Descriptor (index 0)",
    "0| /*    0h */  0x09, 0x02, 0x2C, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x32, // Configuration\n"
    "/*    9h */  0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00, // Interface: Num=0, Alt=0 (Vendor Specific)\n"
    "/*   12h */  0x07, 0x05, 0x01, 0x02, 0x00, 0x04, 0x00, // Bulk Endpoint: Address=0x01 (OUT), "
    "wMaxPacketSize=1024 (0x0400), bInterval=0 (0x00)\n"
    "/*   19h */  0x06, 0x30, 0x00, 0x00, 0x00, 0x00, // SuperSpeed Endpoint Companion\n"
    "/*   1Fh */  0x07, 0x05, 0x81, 0x02, 0x00, 0x04, 0x00, // Bulk Endpoint: Address=0x81 (IN), "
    "wMaxPacketSize=1024 (0x0400), bInterval=0 (0x00)\n"
    "/*   26h */  0x06, 0x30, 0x00, 0x00, 0x00, 0x00, // SuperSpeed Endpoint Companion",
    "0| --------------",
};

// Keeps the order of its parts, which has to be the order in which the dump logs them.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> lines;
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

struct DumpRow {
    // Becomes the last part of the test's name, so it has to be unique in the table and made only
    // of characters GoogleTest accepts there.
    const char* name;
    // A bench fault, or null for the conforming device.
    const char* fault;
    std::vector<std::string> dump;
};

// Takes OpenWith and Written from the fixture and the row from GoogleTest, so each row runs as a
// separate test on its own bench.
class DescriptorDump : public DescriptorReading, public ::testing::WithParamInterface<DumpRow> {};

TEST_P(DescriptorDump, IsLoggedAsTheGoldenTableSays)
{
    OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), GetParam().fault);
    // The dump does nothing below this verbosity. It is raised after the opening, so only the dump
    // is logged at this level.
    m_State.SetVerbosity(Verbose);
    ZelHelper_LogFullDescriptors(Verbose);
    // Compares status, text, order and number of lines, so an additional line fails as surely as a
    // wrong one.
    EXPECT_EQ(Written(), GetParam().dump);
}

// The faults stop the dump at different depths. A bad device descriptor ends it at once, with no
// BOS or configuration following. A short configuration leaves the two earlier dumps intact and
// gives an empty byte table between its heading and separator.
const DumpRow kDumps[] = {
    {"Conforming", nullptr, Joined({kDeviceDump, kBosDump, kConfigurationDump})},
    {"WrongDeviceDescriptorLength", "xhci.device.bad_descriptor_length",
     {"20000000| Incorrect Device Descriptor length : Expecting 0x12 : Received 0x11\n",
      "20000000| Couldn't retrieve Device Descriptor. (Status = 0x80000012)"}},
    {"WrongDeviceDescriptorType", "xhci.device.bad_descriptor_type",
     {"20000000| Invalid Device Descriptor type returned : 0x02\n",
      "20000000| Couldn't retrieve Device Descriptor. (Status = 0x80000012)"}},
    {"ShortConfiguration", "xhci.device.short_configuration",
     Joined({kDeviceDump, kBosDump,
             {"0| Created Configuration Descriptor Object: index = 0x00, other speed = FALSE",
              "0| Retrieving Full Configuration descriptor.",
              "40000000| Get Full Configuration descriptor failed for Configuration index 0x00.",
              "0| Full Configuration Descriptor (index 0)", "0| ", "0| --------------"}})},
};

INSTANTIATE_TEST_SUITE_P(Bench, DescriptorDump, ::testing::ValuesIn(kDumps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorReading, NothingIsReadBelowTheVerbosityUnlessTheSwitchIsSet)
{
    OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    // Counted after the opening, so equality below means the dump itself sent nothing.
    const std::size_t before = TheBench().events().size();
    ZelHelper_LogFullDescriptors(Verbose);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(TheBench().events().size(), before) << "no request was sent";
    // Set between two calls with the same argument, so the switch alone makes the difference: the
    // verbosity is not raised in this test.
    setenv("ZEL_ALWAYS_LOG_FULL_DESCRIPTORS", "0x1", 1);
    ZelHelper_LogFullDescriptors(Verbose);
    // The environment belongs to the whole process, so the switch is removed before it can change
    // the dumps of later tests.
    unsetenv("ZEL_ALWAYS_LOG_FULL_DESCRIPTORS");
    // The dump itself is written; its Verbose lines (the separators) stay below the verbosity.
    const std::vector<std::string> written = Written();
    // Picks the byte table of each dump and looks for it anywhere in the log, because the lines
    // around it may be absent at this verbosity.
    for (const auto& dump : {kDeviceDump[1], kBosDump[1], kConfigurationDump[3]})
        EXPECT_NE(std::find(written.begin(), written.end(), dump), written.end()) << dump;
}

TEST_F(DescriptorReading, TheFullConfigurationIsReadInTwoSteps)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    ZEL_USB_CONFIGURATION_DESCRIPTOR* block = nullptr;
    // Success returns the number of bytes read, 0x2C, which equals the block's own wTotalLength.
    EXPECT_EQ(helper.GetFullConfigDescriptor(0, &block), 0x2Cu);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->wTotalLength, 0x2C);
    // The block handed out belongs to the caller, who gives it back through CMemWrapper.
    void* freed = block;
    CMemWrapper::ReleaseMemory(freed);

    // A Gen1 device has no other-speed configuration: the header read stalls.
    EXPECT_EQ(helper.GetFullOtherSpeedConfigDescriptor(0, &block), 0x80004008u);
    // The variable still held the address of the block released above, so null shows that a failed
    // read resets the caller's pointer.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(StatusOf("Get configuration descriptor failed for Other Speed Configuration Descriptor. (Index = 0, "
                       "Status = 0x80004008)"),
              TEST_STATUS_ABORT);
}

TEST_F(DescriptorReading, AShortFullConfigurationIsRefusedAndFreed)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), "xhci.device.short_configuration");
    ZEL_USB_CONFIGURATION_DESCRIPTOR* block = nullptr;
    // The header announces more than the device then delivers. The caller gets an error and a null
    // pointer, never a partial block, and has nothing to release.
    EXPECT_EQ(helper.GetFullConfigDescriptor(0, &block), 0x8000400Bu);
    EXPECT_EQ(block, nullptr);
}

TEST_F(DescriptorReading, AHighSpeedDevicesOtherSpeedConfigurationHasItsOwnType)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::High));
    ZEL_USB_CONFIGURATION_DESCRIPTOR* block = nullptr;
    // The code is tested for failure, not for 0, because a successful read returns a length.
    EXPECT_FALSE(ReturnCodeFailed(helper.GetFullOtherSpeedConfigDescriptor(0, &block)));
    ASSERT_NE(block, nullptr);
    // The block is laid out like an ordinary configuration and told apart by its type alone, so a
    // reader that insisted on the ordinary type would refuse it.
    EXPECT_EQ(block->bDescriptorType, usb_desc_type::OtherSpeedConfiguration);
    void* freed = block;
    CMemWrapper::ReleaseMemory(freed);
}

TEST_F(DescriptorReading, TheBosOfAUsb20DeviceIsNeverHandedOut)
{
    UsbDeviceSpec plain = UsbDeviceSpec::Device(UsbSpeed::High);
    plain.identity.bcdUSB = 0x0200;
    CXhciHelper& helper = OpenWith(plain);
    ZEL_USB_BOS_DESCRIPTOR* block = nullptr;
    RETURN_CODE status = 0;
    // It has none: the request stalls, and that is no failure at 2.00.
    EXPECT_EQ(helper.GetFullBOSDescriptor(&block, 0x0200, nullptr, &status), 0u);
    EXPECT_EQ(status, 0x80004008u);
    EXPECT_EQ(block, nullptr);

    // Unlike the device above, this one keeps its default release and does answer the request.
    CXhciHelper& lpm = OpenWith(UsbDeviceSpec::Device(UsbSpeed::High));
    // A device that answers, asked as a 2.00 device, is refused.
    EXPECT_EQ(lpm.GetFullBOSDescriptor(&block, 0x0200, nullptr, &status), 0x80000000u);
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(ReturnCodeFailed(lpm.GetFullBOSDescriptor(&block, 0x0210, nullptr, &status)));
    ASSERT_NE(block, nullptr);
    // On success the status holds the number of bytes read, which must be the whole block.
    EXPECT_EQ(status, block->wTotalLength);
    void* freed = block;
    CMemWrapper::ReleaseMemory(freed);
}

TEST_F(DescriptorReading, TheDeviceDescriptorChecksBothFields)
{
    struct Row {
        const char* fault;
        RETURN_CODE result;
    };
    // The conforming row returns the 18 bytes of a device descriptor. A wrong length and a wrong
    // type give the same code, so only the log tells them apart.
    for (const Row& row : {Row{nullptr, 18}, Row{"xhci.device.bad_descriptor_length", 0x80000012u},
                           Row{"xhci.device.bad_descriptor_type", 0x80000012u}}) {
        CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::Gen1x1), row.fault);
        ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
        EXPECT_EQ(helper.GetDeviceDescriptor(descriptor), row.result) << (row.fault ? row.fault : "conforming");
        // Closes the suite after each row, so the next fault starts on a bench and a suite of its
        // own.
        ZelCommon_CloseTestSuite();
    }
}

TEST_F(DescriptorReading, TheSpeedAndTypeChecksNameBothSides)
{
    CXhciHelper& helper = OpenWith(UsbDeviceSpec::Device(UsbSpeed::High));
    // Speed 2 is High Speed and 3 is SuperSpeed, as the mismatch text below shows.
    EXPECT_TRUE(helper.IsCorrectDeviceSpeed(ZELE_USB_DEVICE_SPEED{2}, true));
    EXPECT_FALSE(helper.IsCorrectDeviceSpeed(ZELE_USB_DEVICE_SPEED{3}, true));
    EXPECT_EQ(StatusOf("Device Speed mis-match!  \n     Expected Speed: SuperSpeed\n     Actual Speed: High Speed\n"),
              TEST_STATUS_ABORT);
    // A device type can stand for a group: a High Speed device passes as any device and as any USB
    // 2 device, but not as a SuperSpeed one.
    EXPECT_TRUE(helper.IsCorrectDeviceSpeed(TS_DEVICE_TYPE_ANY_DEVICE, true));
    EXPECT_TRUE(helper.IsCorrectDeviceSpeed(TS_DEVICE_TYPE_ANY_USB2_DEVICE, true));
    EXPECT_FALSE(helper.IsCorrectDeviceSpeed(TS_DEVICE_TYPE_SS_DEVICE, true));
    EXPECT_TRUE(
        Logged("Device Type mis-match:\n     Expected Type: SS Device\n     Actual Type: HS Device\nCannot run selected test."));
}

} // namespace
