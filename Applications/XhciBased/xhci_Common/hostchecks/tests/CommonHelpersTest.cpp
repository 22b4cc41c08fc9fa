// The small shared services: descriptor walks, the PORTSC decoder, port
// status waits, names of speeds, types and languages, and the
// descriptor-level checks of bandwidth and endpoint speed.
#include "HostchecksFixture.h"
#include "WorkingDirectory.h"

#include "hostchecks/checks/DeviceChecks.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/PortStatus.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/port/UsbPort.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace {

using Bytes8 = std::vector<std::uint8_t>;

// A block of three descriptors: a configuration header, an interface and an endpoint.
Bytes8 CommonHelpersBlock() { return {9, 2, 25, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 1, 0xFF, 0, 0, 0, 7, 5, 0x81, 2, 0, 2, 0}; }

TEST(DescriptorWalk, FindsSuccessiveDescriptorsOfAType)
{
    Bytes8 bytes = CommonHelpersBlock();
    std::uint16_t remaining = static_cast<std::uint16_t>(bytes.size());
    void* found = ZelHelper_FindDescriptorType(4, bytes.data(), &remaining);
    ASSERT_EQ(found, bytes.data() + 9);
    EXPECT_EQ(remaining, 16);
    // Standing on one, the next one is found (there is none).
    EXPECT_EQ(ZelHelper_FindDescriptorType(4, found, &remaining), nullptr);
    EXPECT_EQ(remaining, 0);
    // A descriptor of the wanted type at the start is stepped over.
    remaining = static_cast<std::uint16_t>(bytes.size());
    EXPECT_EQ(ZelHelper_FindDescriptorType(2, bytes.data(), &remaining), nullptr);
}

TEST(DescriptorWalk, AZeroLengthEndsEveryWalk)
{
    Bytes8 bytes = CommonHelpersBlock();
    bytes[9] = 0;
    std::uint16_t remaining = static_cast<std::uint16_t>(bytes.size());
    EXPECT_EQ(ZelHelper_FindDescriptorType(5, bytes.data(), &remaining), nullptr);
    EXPECT_EQ(remaining, 0);
    remaining = 16;
    EXPECT_EQ(ZelHelper_FindNextDescriptor(bytes.data() + 9, &remaining), nullptr);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(ZelHelper_FindNextDescriptor(nullptr, &remaining), nullptr);
}

TEST(DescriptorWalk, FindsTheEndpointCompanions)
{
    Bytes8 bytes = {7, 5, 0x81, 1, 0, 4, 1, 6, 0x30, 0, 0x80, 0, 0, 8, 0x31, 0, 0, 0, 0, 0, 0};
    void* endpoint = bytes.data();
    EXPECT_EQ(ZelHelper_FindEndpointCompanionDescriptor(endpoint, static_cast<std::uint16_t>(bytes.size())),
              bytes.data() + 7);
    EXPECT_EQ(ZelHelper_FindSuperSpeedPlusIsochEndpointCompanionDescriptor(endpoint,
                                                                           static_cast<std::uint16_t>(bytes.size())),
              bytes.data() + 13);
    // The companion must fit in what remains.
    EXPECT_EQ(ZelHelper_FindEndpointCompanionDescriptor(endpoint, 7), nullptr);
    bytes[8] = 0x05;
    EXPECT_EQ(ZelHelper_FindEndpointCompanionDescriptor(endpoint, static_cast<std::uint16_t>(bytes.size())), nullptr);
}

TEST(DescriptorWalk, CopiesTheContainerId)
{
    Bytes8 bos = {5, 15, 32, 0, 2, 7, 16, 2, 2, 0, 0, 0, 20, 16, 4, 0};
    for (std::uint8_t i = 0; i < 16; ++i)
        bos.push_back(static_cast<std::uint8_t>(0xA0 + i));
    std::uint8_t* id = nullptr;
    ASSERT_EQ(GetContainerID(reinterpret_cast<ZEL_USB_BOS_DESCRIPTOR*>(bos.data()), &id), 1);
    const std::unique_ptr<std::uint8_t[]> owned(id);
    EXPECT_EQ(id[0], 0xA0);
    EXPECT_EQ(id[15], 0xAF);
    // A container id cut short by the total length is not read.
    bos[2] = 31;
    std::uint8_t* none = nullptr;
    EXPECT_EQ(GetContainerID(reinterpret_cast<ZEL_USB_BOS_DESCRIPTOR*>(bos.data()), &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(PortStatusDecoder, NamesTheFirstFailureOfAPortscValue)
{
    constexpr std::uint32_t CCS = 1, PED = 2, OCA = 8, PR = 16, PP = 0x200, OCC = 1u << 20, PRC = 1u << 21;
    const auto pls = [](std::uint32_t state) { return state << 5; };
    const std::pair<std::uint32_t, std::optional<std::string>> rows[] = {
        {PP, "CCS=0 PLS=U0"},
        {PP | CCS | PED, std::nullopt},
        {PP | OCA | OCC, "OCA=1"},
        {PP | OCC, "OCC=1"},
        {0, "PP=0"},
        {PP | PR | PED, "PR=1 PED=1"},
        {PP | PR | CCS, "PR=1 CCS=1"},
        {PP | pls(4), "PLS=DISABLED"},
        {PP | pls(11), "PLS=LOOPBACK"},
        {PP | pls(10), "PLS=COMPLIANCE"},
        {PP | pls(6), "PLS=INACTIVE"},
        {PP | PED | pls(5), "CCS=0 PED=1"},
        {PP | CCS | pls(5), "CCS=1 PED=0"},
        {PP | CCS | PED | pls(7), "CCS=1 but device is not in U state or recovery"},
        {PP | CCS | PED | pls(8), std::nullopt},
        {PP | CCS | PED | PRC | pls(3), "PRC=1 PLS=U3"},
        {PP | pls(3), "CCS=0 PLS=U3"},
        {PP | pls(5), std::nullopt},
    };
    for (const auto& [value, failure] : rows) {
        const std::optional<std::string> expected =
            failure ? std::optional<std::string>("Host Port Status failure:  " + *failure) : std::nullopt;
        EXPECT_EQ(ZelHelper_CheckPORTSC(value), expected) << std::hex << value;
    }
}

// A port whose status bit reads set from the n-th reading on.
class CountingPort : public CPort {
public:
    explicit CountingPort(int setFrom) : CPort(1), m_SetFrom(setFrom) {}
    RETURN_CODE Resume() override { return 0; }
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR) override
    {
        return ++m_Readings >= m_SetFrom ? port_status::BitSet : port_status::BitClear;
    }
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void*) override
    {
        return GetPortStatusBitState(selector);
    }
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR, TS_TEST_MODE_SELECTOR, TS_PORT_INDICATOR_MODE) override
    {
        return 0;
    }
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR, std::uint8_t, std::uint8_t, std::uint8_t*) override
    {
        return 0;
    }
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR, std::uint8_t) override { return 0; }
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR, std::uint16_t, void*) override { return 0; }
    CXhciDevice* ReEnumerate(EDeviceState, RETURN_CODE*, bool, bool) override { return nullptr; }
    ZELE_USB_DEVICE_SPEED GetDeviceSpeed() override { return 3; }

    int m_Readings = 0;

private:
    int m_SetFrom;
};

// The waiver is an absolute setting whose file lies below the working folder, which every test
// process of this binary shares: each test here works in a folder of its own, so that the waiver
// one sets is not seen by a wait another runs alongside.
class PortStatusWait : public HostchecksTest
{
private:
    const ScratchFolder m_Folder;
    const ScopedWorkingDirectory m_There{m_Folder.Path()};
};

TEST_F(PortStatusWait, PollsUntilTheBitOrTheTimeOut)
{
    const auto start = Clock::now();
    CountingPort port(3);
    EXPECT_EQ(ZelHelper_WaitForPortStatusBit(&port, PORT_SUSPEND, port_status::BitSet, 1000, 100), 0u);
    EXPECT_EQ(port.m_Readings, 3);
    // One poll before the first reading, then one between readings.
    EXPECT_EQ(Clock::now() - start, std::chrono::milliseconds(300));

    CountingPort never(1000);
    EXPECT_EQ(ZelHelper_WaitForPortStatusBit(&never, PORT_SUSPEND, port_status::BitSet, 1000, 100),
              port_status::BitClear);
}

TEST_F(PortStatusWait, TheWaiverReadsThePortAtOnce)
{
    m_State.SetAbsoluteSetting("HKEY_LOCAL_MACHINE/Software/Ulvar/TestServices/BT_RemoteWake_Waiver", "1");
    const auto start = Clock::now();
    CountingPort port(1);
    EXPECT_EQ(ZelHelper_WaitForPortStatusBit(&port, PORT_SUSPEND, port_status::BitSet, 1000, 100), 0u);
    EXPECT_EQ(Clock::now(), start);
}

TEST(Names, OfSpeedsTypesAndRouteDepths)
{
    EXPECT_STREQ(DeviceSpeedString(0), "Low");
    EXPECT_STREQ(DeviceSpeedString(6), "Gen2x2");
    EXPECT_STREQ(DeviceSpeedString(7), "Invalid");
    EXPECT_STREQ(DeviceSpeedName(4), "SuperSpeedPlus Gen2x1");
    EXPECT_STREQ(DeviceSpeedName(9), "unknown speed");
    EXPECT_STREQ(DeviceTypeName(TS_DEVICE_TYPE_ANY_USB2_DEVICE), "Any 2.0 Device");
    EXPECT_STREQ(DeviceTypeName(TS_DEVICE_TYPE_XHCI_ROOT), "<internal failure>");
    EXPECT_EQ(CalcHubDepthFromRouteString(0), 0);
    EXPECT_EQ(CalcHubDepthFromRouteString(0x21), 2);
    EXPECT_EQ(CalcHubDepthFromRouteString(0x12345), 5);
    EXPECT_EQ(CalcHubDepthFromRouteString(0x105), 1);
}

TEST(LanguageIds, AreNamedByPrimaryLanguageAndSublanguage)
{
    const std::pair<std::uint16_t, const char*> rows[] = {
        {0x0409, "ENGLISH_US"}, {0x0809, "ENGLISH_UK"},   {0x0C0A, "SPANISH_MODERN"},
        {0x0407, "GERMAN"},     {0x0801, "ARABIC_IRAQ"},  {0x0401, "ARABIC_SAUDI_ARABIA"},
        {0x0400, "NEUTRAL"},    {0x04FF, "HID_USAGE_DATA_DESCRIPTOR"}, {0xF0FF, "HID_VENDOR_DEFINED_1"},
        {0x0C1A, "CROATIAN / SERBIAN_CYRILLIC"},
    };
    for (const auto& [id, name] : rows) {
        char text[kLanguageIdTextSize] = {};
        EXPECT_EQ(ZelDevice_GetLanguageIDDescription(id, text), 0u) << std::hex << id;
        EXPECT_STREQ(text, name);
    }
    char text[kLanguageIdTextSize] = {};
    EXPECT_EQ(ZelDevice_GetLanguageIDDescription(0x0100, text), 0x40000000u);
    EXPECT_STREQ(text, "UNKNOWN LANGUAGE ID");
}

// A configuration whose default alternate setting has the endpoint given.
Bytes8 OneEndpoint(std::uint8_t attributes, std::uint16_t packet, std::uint8_t alternate = 0)
{
    return {9, 2, 25, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, alternate, 1, 0xFF, 0, 0, 0,
            7, 5, 0x81, attributes, static_cast<std::uint8_t>(packet), static_cast<std::uint8_t>(packet >> 8), 1};
}

using Bandwidth = HostchecksTest;

TEST_F(Bandwidth, OfTheDefaultAlternateSettings)
{
    const auto check = [](const Bytes8& bytes, ZELE_USB_DEVICE_SPEED speed, bool& isochronous) {
        return ZelDevice_CheckBandWidth(reinterpret_cast<const ZEL_USB_CONFIGURATION_DESCRIPTOR*>(bytes.data()),
                                        speed, &isochronous);
    };
    bool isochronous = true;
    EXPECT_EQ(check(OneEndpoint(3, 512), 1, isochronous), 0u) << "full speed allows it";
    EXPECT_EQ(check(OneEndpoint(3, 512), 2, isochronous), 0x80000000u);
    EXPECT_FALSE(isochronous);
    EXPECT_TRUE(Logged("Alternate setting 0 has Interrupt endpoint with MaxPacketSize > 64\n"));
    EXPECT_EQ(check(OneEndpoint(1, 8), 1, isochronous), 0x80000000u);
    EXPECT_TRUE(isochronous);
    EXPECT_EQ(StatusOf("Alternate setting 0 has non zero MaxPacketSize Isoch endpoint\n"), TEST_STATUS_ERROR);
    EXPECT_EQ(check(OneEndpoint(1, 1024, 1), 3, isochronous), 0u) << "alternate setting 1 is not examined";
}

TEST(EndpointSpeed, FollowsSpeedReleaseAndOtherSpeed)
{
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(0, 0x0200, false), 0);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(1, 0x0110, false), 1);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(1, 0x0200, false), 2);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(1, 0x0300, false), 8);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(1, 0x0200, true), 3);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(2, 0x0200, false), 3);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(2, 0x0200, true), 2);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(6, 0x0320, false), 7);
    EXPECT_EQ(ZelDevice_DetermineEPSpeed(9, 0x0320, false), 8);
}

using EndpointCount = HostchecksTest;

TEST_F(EndpointCount, CountsUpToTheNextInterface)
{
    Bytes8 bytes = CommonHelpersBlock();
    const Bytes8 second = {9, 4, 1, 0, 0, 0xFF, 0, 0, 0};
    bytes.insert(bytes.end(), second.begin(), second.end());
    const auto* interface = reinterpret_cast<const ZEL_USB_INTERFACE_DESCRIPTOR*>(bytes.data() + 9);
    std::uint16_t remaining = static_cast<std::uint16_t>(bytes.size() - 9);
    std::uint8_t endpoints = 9;
    const ZEL_USB_INTERFACE_DESCRIPTOR* next =
        ZelDevice_GetNumEndpointsAndReturnNextInterface(interface, &remaining, &endpoints);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(next), bytes.data() + 25);
    EXPECT_EQ(endpoints, 1);
    EXPECT_EQ(ZelDevice_GetNumEndpointsAndReturnNextInterface(next, &remaining, &endpoints), nullptr);
    EXPECT_EQ(endpoints, 0);
}

} // namespace

namespace {

// A port that records the feature requests a resume makes.
class ResumingPort : public CountingPort {
public:
    ResumingPort() : CountingPort(1) {}
    RETURN_CODE Resume() override
    {
        calls.push_back("resume");
        return 0;
    }
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t, std::uint8_t,
                               std::uint8_t*) override
    {
        calls.push_back("set " + std::to_string(selector));
        return 0;
    }
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t) override
    {
        calls.push_back("clear " + std::to_string(selector));
        return 0;
    }
    std::vector<std::string> calls;
};

TEST_F(PortStatusWait, AUsb20RootPortIsResumedByHand)
{
    ResumingPort hubPort;
    EXPECT_EQ(ZelDevice_USB20_Resume(&hubPort, TS_DEVICE_TYPE_HS_HUB), 0u);
    EXPECT_EQ(hubPort.calls, std::vector<std::string>{"resume"});
    ResumingPort rootPort;
    const auto start = Clock::now();
    EXPECT_EQ(ZelDevice_USB20_Resume(&rootPort, TS_DEVICE_TYPE_XHCI_ROOT), 0u);
    EXPECT_EQ(rootPort.calls, (std::vector<std::string>{"set 31", "clear 31"}));
    EXPECT_EQ(Clock::now() - start, std::chrono::milliseconds(50)) << "resume signalling lasts 50 ms";
}

} // namespace
