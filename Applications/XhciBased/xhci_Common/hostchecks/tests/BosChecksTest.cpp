// The BOS checks: made-up BOS sets for each finding, and the sets the bench's
// devices answer. Faults and bench shapes and the lines that catch them:
//
//   fault / bench shape                       check               line                                         requirement
//   xhci.device.unpaired_sublink_attribute    SuperSpeedPlus      "... (Rx) has no transmit attribute ..."     211
//   an Enhanced SuperSpeed hub without a      Container ID        "No Container ID Descriptor found.  ..."     193
//     Container ID ("containerId": false)
#include "HostchecksFixture.h"

#include "groundwork/MemWrapper.h"
#include "hostchecks/descriptors/CapabilityDescriptors.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/requirements/RequirementTables.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <cstring>
#include <vector>

namespace {

constexpr RETURN_CODE kViolation = 0x80000000u;

using Block = std::vector<std::uint8_t>;

Block Le32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Block Ss(std::uint16_t speeds = 0x000E, std::uint8_t functionality = 1, std::uint8_t u1 = 0x0A,
         std::uint8_t attributes = 0)
{
    return {10, 0x10, 3, attributes, static_cast<std::uint8_t>(speeds), static_cast<std::uint8_t>(speeds >> 8),
            functionality, u1, 0xFF, 0x07};
}

Block Extension(std::uint32_t attributes = 0x02)
{
    Block b{7, 0x10, 2};
    const Block a = Le32(attributes);
    b.insert(b.end(), a.begin(), a.end());
    return b;
}

Block Container(std::uint8_t length = 20)
{
    Block b{length, 0x10, 4, 0};
    b.resize(length, 0x5A);
    return b;
}

Block Platform(std::uint8_t reserved = 0)
{
    Block b{20, 0x10, 5, reserved};
    b.resize(20, 0x11);
    return b;
}

// Sublink speed attributes: ID 1, Gb/s, SuperSpeedPlus protocol, 10 Gb/s; receive or transmit.
constexpr std::uint32_t kRx = 1u | 3u << 4 | 1u << 14 | 10u << 16;
constexpr std::uint32_t kTx = kRx | 1u << 7;

// A SuperSpeedPlus capability declaring `declared` attributes and holding `words`.
Block Ssp(unsigned declared, const std::vector<std::uint32_t>& words, std::uint16_t functionality = 0x1101)
{
    Block b{static_cast<std::uint8_t>(12 + 4 * words.size()), 0x10, 10, 0};
    const Block attributes = Le32((declared - 1) | ((declared + 1) / 2 - 1) << 5);
    b.insert(b.end(), attributes.begin(), attributes.end());
    b.insert(b.end(), {static_cast<std::uint8_t>(functionality), static_cast<std::uint8_t>(functionality >> 8), 0, 0});
    for (std::uint32_t word : words) {
        const Block w = Le32(word);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

// The BOS header over the capabilities, with its count and total as they add up.
Block Bos(const std::vector<Block>& capabilities)
{
    Block bos{5, 15, 0, 0, static_cast<std::uint8_t>(capabilities.size())};
    for (const Block& c : capabilities)
        bos.insert(bos.end(), c.begin(), c.end());
    bos[2] = static_cast<std::uint8_t>(bos.size());
    bos[3] = static_cast<std::uint8_t>(bos.size() >> 8);
    return bos;
}

Block Conforming() { return Bos({Extension(), Ss(), Container()}); }

// The device under test's own BOS, read and checked.
RETURN_CODE CheckDeviceBos(CXhciHelper& helper)
{
    ZEL_USB_BOS_DESCRIPTOR* bos = nullptr;
    std::uint16_t bcd = 0;
    helper.BCDUSBofDevice(&bcd);
    EXPECT_FALSE(ReturnCodeFailed(helper.GetFullBOSDescriptor(&bos, bcd, nullptr, nullptr)));
    const RETURN_CODE result = helper.CheckBOSDescriptor(bos);
    void* block = bos;
    CMemWrapper::ReleaseMemory(block);
    return result;
}

class BosChecks : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [dut]   a device at `speed` (bcdUSB as given), with the fault when one is given
    CXhciHelper& Open(UsbSpeed speed = UsbSpeed::Gen1x1, std::uint16_t bcdUSB = 0, const char* fault = nullptr)
    {
        UsbDeviceSpec dut = UsbDeviceSpec::Device(speed).named("dut");
        dut.identity.bcdUSB = bcdUSB;
        BenchBuilder builder;
        builder.xhci().usbDevice(1, dut);
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);
        m_State.Clear();
        return *XhciHelper();
    }

    RETURN_CODE Check(CXhciHelper& helper, Block bos)
    {
        return helper.CheckBOSDescriptor(reinterpret_cast<const ZEL_USB_BOS_DESCRIPTOR*>(bos.data()));
    }

    bool NoRequirementLogged() const
    {
        for (const std::string& line : Lines())
            if (StatusOf(line) == TEST_STATUS_FAIL)
                return false;
        return true;
    }
};

struct BosCase {
    const char* name;
    Block bos;
    RETURN_CODE result;
    const char* line;     // a line logged
    unsigned requirement; // the USB 3 chapter 9 requirement logged, or 0 for none at all
};

TEST_F(BosChecks, EachFindingIsLoggedWithItsRequirement)
{
    Block shortTotal = Conforming();
    shortTotal.push_back(0);
    ++shortTotal[2];
    Block miscounted = Conforming();
    ++miscounted[4];
    Block badHeader = Conforming();
    badHeader[0] = 6;
    Block zeroLength = Bos({Extension(), Ss(), Container(), Block{0, 0x10, 3}});
    zeroLength[4] = 4;

    const BosCase cases[] = {
        {"conforming", Conforming(), 0, "Number of Device Capability Descriptors found : 3\n", 0},
        {"header bLength", badHeader, kViolation, "BOS descriptor bLength incorrect(0x06)\n", 168},
        {"lengths a byte short of wTotalLength", shortTotal, kViolation, "Total Length received : 0x002A", 167},
        {"count", miscounted, kViolation,
         "Number of device capabilities did not equal the number of capability descriptors in BOS\n", 170},
        {"a zero bLength ends the walk", zeroLength, kViolation, "Number of Device Capability Descriptors found : 4\n",
         167},
        {"no SuperSpeed capability", Bos({Extension(), Container()}), kViolation,
         "No BOS SuperSpeed Device Capability Descriptor found.", 176},
        {"5 Gb/s only", Bos({Extension(), Ss(0x0008, 3), Container()}), kViolation,
         "SuperSpeed Capability Descriptor wSpeedsSupported reports SuperSpeed as lowest supported speed\n", 18},
        {"low and 5 Gb/s", Bos({Extension(), Ss(0x0009, 0), Container()}), 0, "Device Supports Low Speed\n", 0},
        {"functionality not supported", Bos({Extension(), Ss(0x000C, 1), Container()}), kViolation,
         "bFunctionalitySupport speed is not set in wSpeedsSupported\n", 186},
        {"U1 exit latency", Bos({Extension(), Ss(0x000E, 1, 0x0B), Container()}), kViolation,
         "bU1DevExitLatency is invalid value that is Reserved\n", 189},
        {"reserved bmAttributes", Bos({Extension(), Ss(0x000E, 1, 0x0A, 0x03), Container()}), kViolation,
         "Reserved bits of bmAttributes are non-zero : 0x03\n", 180},
        {"no USB 2.0 extension", Bos({Ss(), Container()}), kViolation,
         "No BOS USB 2.0 Extension Capability Descriptor found\n", 171},
        {"not LPM capable", Bos({Extension(0), Ss(), Container()}), kViolation,
         "USB 3 devices must be LPM capable.  LPMCapable = 0\n", 174},
        {"reserved bit 0", Bos({Extension(0x03), Ss(), Container()}), kViolation,
         "Bit 0 of bmAttributes field is set (Reserved = 0x1).", 175},
        {"container ID length", Bos({Extension(), Ss(), Container(19)}), 0x8000400Cu,
         "Container ID Descriptor - Length wrong (bLength = 0x13, expected length = 0x14)\n", 195},
        {"no container ID on a device", Bos({Extension(), Ss()}), 0, "No Platform Descriptor.", 0},
        {"a failing platform capability leaves the result", Bos({Extension(), Ss(), Container(), Platform(), Platform(1)}),
         0, "Platform Descriptor - Reserved field is not 0 (bReserved = 0x01)\n", 201},
        {"SuperSpeedPlus pair", Bos({Extension(), Ss(), Container(), Ssp(2, {kRx, kTx})}), 0,
         "Found minimum SSID value in bmSublinkSpeedAttr[0].", 0},
        {"SuperSpeedPlus pair swapped", Bos({Extension(), Ss(), Container(), Ssp(2, {kTx, kRx})}), kViolation,
         "Sublink Speed Attribute[1] (Tx):", 211},
        {"an unpaired last attribute", Bos({Extension(), Ss(), Container(), Ssp(3, {kRx, kTx, kRx})}), kViolation,
         "Sublink Speed Attribute[2] (Rx) has no transmit attribute to pair with.\n", 211},
        {"more attributes declared than bLength holds", Bos({Extension(), Ss(), Container(), Ssp(4, {kRx, kTx})}),
         kViolation, "The Sublink Speed Attribute array holds 2 of the 4 attributes SSAC declares.\n", 204},
        {"lane counts", Bos({Extension(), Ss(), Container(), Ssp(2, {kRx, kTx}, 0x2101)}), kViolation,
         "MinRxLaneCount and MinRxLaneCount are not equal.\n", 11},
    };
    CXhciHelper& helper = Open();
    for (const BosCase& c : cases) {
        m_State.Clear();
        EXPECT_EQ(Check(helper, c.bos), c.result) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name << ": " << c.line;
        EXPECT_TRUE(c.requirement != 0 ? Usb3Ch9Logged(c.requirement) : NoRequirementLogged())
            << c.name << ": requirement " << c.requirement;
    }
}

TEST_F(BosChecks, TheUnpairedSublinkAttributeIsReportedOnce)
{
    CXhciHelper& helper = Open();
    EXPECT_EQ(Check(helper, Bos({Extension(), Ss(), Container(), Ssp(3, {kRx, kTx, kRx})})), kViolation);
    int unpaired = 0;
    for (const std::string& line : Lines())
        unpaired += line.find("has no transmit attribute") != std::string::npos;
    EXPECT_EQ(unpaired, 1);
    EXPECT_EQ(StatusOf("Sublink Speed Attribute[2] (Rx) has no transmit attribute to pair with.\n"), TEST_STATUS_FAIL);
}

TEST_F(BosChecks, ASuperSpeedCapabilityNeedsBcd0202)
{
    CXhciHelper& helper = Open(UsbSpeed::High, 0x0201);
    EXPECT_EQ(Check(helper, Bos({Extension(), Ss()})), kViolation);
    EXPECT_TRUE(Logged("BCD must be 0210"));
    EXPECT_FALSE(Logged("Device Supports 5Gbs\n")) << "no field is checked";
}

TEST_F(BosChecks, BeslValidityNeedsBeslOnlyForUsb3Devices)
{
    CXhciHelper& usb3 = Open();
    EXPECT_EQ(Check(usb3, Bos({Extension(0x0A), Ss(), Container()})), kViolation);
    EXPECT_TRUE(Logged(USB2_CH9_ASSERTION_STRINGS[USB2_9_6_2_1_11]));
    CXhciHelper& usb2 = Open(UsbSpeed::High, 0x0210);
    EXPECT_EQ(Check(usb2, Bos({Extension(0x0A)})), 0u);
}

TEST_F(BosChecks, ConformingBenchDevicesPass)
{
    for (UsbSpeed speed : {UsbSpeed::High, UsbSpeed::Gen1x1, UsbSpeed::Gen2x1}) {
        CXhciHelper& helper = Open(speed);
        EXPECT_EQ(CheckDeviceBos(helper), 0u) << usb_speeds::Name(speed);
        EXPECT_TRUE(NoRequirementLogged()) << usb_speeds::Name(speed);
    }
}

TEST_F(BosChecks, AnUnpairedSublinkAttributeFailsTheSuperSpeedPlusCheck)
{
    CXhciHelper& helper = Open(UsbSpeed::Gen2x1, 0, "xhci.device.unpaired_sublink_attribute");
    EXPECT_EQ(CheckDeviceBos(helper), kViolation);
    EXPECT_EQ(StatusOf("Sublink Speed Attribute[2] (Rx) has no transmit attribute to pair with.\n"), TEST_STATUS_FAIL);
    EXPECT_TRUE(Usb3Ch9Logged(211));
}

class HubBos : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [hub, Gen1x1]   the device under test; with or without a Container ID
    CXhciHelper& Open(bool containerId)
    {
        UsbDeviceSpec hub = UsbDeviceSpec::Hub(4).named("hub");
        hub.identity.productId = 0x0077;
        hub.containerId = containerId;
        BenchBuilder builder;
        builder.xhci().usbDevice(1, hub);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0077, HostCountOne), 1u);
        // Both halves answer to the identity: the Enhanced SuperSpeed one is tested.
        CXhciHelper& helper = *XhciHelper();
        CXhciTestServices& services = *helper.GetTestServices();
        for (CXhciHubDevice* half = services.FindFirstHub(); half != nullptr; half = services.FindNextHub()) {
            ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
            half->GetDeviceSpeed(&speed);
            if (speed == usb_speed::Gen1x1)
                helper.SetDevice(half);
        }
        m_State.Clear();
        return helper;
    }
};

TEST_F(HubBos, AHubWithAContainerIdPasses)
{
    EXPECT_EQ(CheckDeviceBos(Open(true)), 0u);
    EXPECT_TRUE(Logged("Checking Container ID descriptor\n"));
}

TEST_F(HubBos, AnEnhancedSuperSpeedHubNeedsAContainerId)
{
    EXPECT_EQ(CheckDeviceBos(Open(false)), kViolation);
    EXPECT_EQ(StatusOf("No Container ID Descriptor found.  Required for all Enhanced SuperSpeed capable hubs."),
              TEST_STATUS_ERROR);
    EXPECT_TRUE(Usb3Ch9Logged(193));
}

} // namespace
