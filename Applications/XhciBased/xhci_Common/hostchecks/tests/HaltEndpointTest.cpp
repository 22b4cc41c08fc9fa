// The halt endpoint test on the bench, and the debug-mode value prompts.
//
//   fault                              test                 line                                                 requirement
//   xhci.device.ignores_endpoint_halt  halt endpoint test   "Endpoint could not be halted for endpoint 0x81"     none
//                                                           (the result 0x80000000)
#include "HostchecksFixture.h"

#include "hostchecks/checks/HaltEndpointTest.h"
#include "hostchecks/common/DebugModeValues.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/EndpointHelpers.h"
#include "hostprobe/endpoint/UsbEndPoint.h"

#include <algorithm>
#include "conformkit/state/AppState.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

namespace {

// Bit 7 of an endpoint address marks the IN direction and the low four bits hold the number, so
// 0x81 is endpoint 1 IN.
constexpr std::uint8_t kBulkIn = 0x81;

// Keeps one opened endpoint for the length of a test. Open has to be called before the halt test,
// which needs the device it returns.
class HaltEndpoint : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   [compliance test device, Gen1x1]   its first bulk IN endpoint opened; with the fault, when one is given
    CXhciDevice& Open(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Compliance(UsbSpeed::Gen1x1));
        // Opening the suite asks for the device, and the only one on the bench is entry 0.
        builder.operatorRules({Choose("Please select USB Device to test", 0)});
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        // EXPECT is used throughout Open because the ASSERT macros return without a value and
        // cannot be used in a function that returns a reference. The steps below therefore run
        // even after a failure.
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 1, 0, 0, HostCountOne), 1u);
        EXPECT_FALSE(ReturnCodeFailed(CommonGetEndpoint(*XhciHelper()->GetTestServices(), m_EndPoint,
                                                        TS_USB_ENDPOINT_TYPE(2), 0, usb_speed::Gen1x1, 1024,
                                                        UsbDirectionIn)));
        // Starts at 0 so that the comparison below fails cleanly if no endpoint was opened,
        // instead of reading an unset value.
        TS_ENDPOINT_ADDRESS address = 0;
        if (m_EndPoint != nullptr)
            m_EndPoint->GetAddress(&address);
        EXPECT_EQ(address, kBulkIn);
        // Drops the lines logged while the suite and endpoint were opened, so that the tests see
        // only what the halt test logs.
        m_State.Clear();
        return *XhciHelper()->GetDevice();
    }
    // Runs before the fixture's destructor, so the endpoint is closed while the suite and the
    // bench it belongs to still exist.
    void TearDown() override { CommonCloseEndpoints(m_EndPoint, nullptr); }

    // Filled in by CommonGetEndpoint and null until then.
    CEndPoint* m_EndPoint = nullptr;
};

// The full cycle on a working device: read as not halted, set and read as halted, cleared and read
// as not halted again. Each reading logs its own line.
TEST_F(HaltEndpoint, AnEndpointHaltsAndClears)
{
    CXhciDevice& device = Open();
    EXPECT_EQ(ZelDevice_HaltEndPointTest(device, kBulkIn), 0u);
    EXPECT_EQ(StatusOf("Endpoint is currently not halted for endpoint 0x81"), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Endpoint is halted for endpoint 0x81"), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Endpoint is no longer halted for endpoint 0x81"), TEST_STATUS_PASS);
}

TEST_F(HaltEndpoint, AHaltAlreadyThereIsClearedFirst)
{
    CXhciDevice& device = Open();
    // Halts the endpoint ahead of the test, so that its first reading finds a halt it did not set.
    ASSERT_FALSE(ReturnCodeFailed(device.HaltEndPoint(kBulkIn)));
    EXPECT_EQ(ZelDevice_HaltEndPointTest(device, kBulkIn), 0u);
    EXPECT_EQ(StatusOf("Endpoint 0x81 is currently halted"), TEST_STATUS_PASS);
    // The two first readings exclude each other: the line "is currently halted" must come without
    // "currently not halted".
    EXPECT_FALSE(Logged("currently not halted"));
}

//   the device never halts its endpoints (xhci.device.ignores_endpoint_halt)
TEST_F(HaltEndpoint, ADeviceThatIgnoresTheHaltFails)
{
    CXhciDevice& device = Open("xhci.device.ignores_endpoint_halt");
    // The clear step that follows does not hide the earlier failure: the result remains
    // RETURN_CODE_FAILED.
    EXPECT_EQ(ZelDevice_HaltEndPointTest(device, kBulkIn), RETURN_CODE_FAILED);
    EXPECT_EQ(StatusOf("Endpoint could not be halted for endpoint 0x81"), TEST_STATUS_ERROR);
    EXPECT_TRUE(Logged("Clearing feature endpoint halt for endpoint 0x81")) << "the clear step still runs";
}

// An endpoint the device does not have stalls every request: each step logs
// its failure and the last one's status is the result.
TEST_F(HaltEndpoint, AMissingEndpointFailsEveryStep)
{
    CXhciDevice& device = Open();
    // The result is the status of the failed request, not the RETURN_CODE_FAILED that an ignored
    // halt gives.
    EXPECT_EQ(ZelDevice_HaltEndPointTest(device, 0x85), 0x80004008u);
    EXPECT_EQ(StatusOf("Endpoint GetStatus request failed for endpoint 0x85"), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("Setting feature endpoint halt failed for endpoint 0x85"), TEST_STATUS_ERROR);
    EXPECT_TRUE(Logged("Endpoint is currently not halted for endpoint 0x85")) << "a failed read counts as not halted";
}

// These benches have no controller and no suite is opened, since the value prompts need only the
// operator.
class DebugModeValues : public HostchecksTest {};

TEST_F(DebugModeValues, OutsideDebugModeTheValueStays)
{
    // A rule that would answer 9 is ready, so an index that is still 3 shows that the operator was
    // not asked.
    Install(BenchBuilder().operatorRules({Choose("Debug Mode : Enter", 9)}));
    std::uint8_t index = 3;
    EXPECT_TRUE(ZelDevice_DebugModeGetValueBYTE(&index, "Configuration Index", false));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(Prompts().empty());
    EXPECT_TRUE(Lines().empty());
    // A null pointer is refused even outside debug mode, where nothing would be written to it.
    EXPECT_FALSE(ZelDevice_DebugModeGetValueBYTE(nullptr, "Configuration Index", false));
}

// One wording case: the text and hex flag handed to the function, and the prompt that must come
// out of them.
struct PromptCase {
    const char* name;
    const char* text;
    bool hex;
    const char* prompt;
};

class DebugModePrompts : public HostchecksTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(DebugModePrompts, AskTheOperator)
{
    const PromptCase& c = GetParam();
    // The pattern is the part all wordings share, so one rule answers every row.
    Install(BenchBuilder().operatorRules({Choose("Debug Mode : Enter", 0x1234)}));
    // The mode decides whether a prompt is raised, so it is switched on just before the call and
    // back to normal right after it, ahead of the checks.
    CAppState::TestSuiteMode(TestSuiteModeDebug);
    std::uint16_t value = 1;
    EXPECT_TRUE(ZelDevice_DebugModeGetValueUSHORT(&value, c.text, c.hex, 0xFFFF));
    CAppState::TestSuiteMode(TestSuiteModeNormal);
    EXPECT_EQ(value, 0x1234);
    const std::vector<std::string> prompts = Prompts();
    // Searches all entries rather than the first, as the list also holds how a prompt was closed.
    EXPECT_TRUE(std::any_of(prompts.begin(), prompts.end(),
                            [&](const std::string& prompt) { return prompt.find(c.prompt) != std::string::npos; }))
        << c.prompt;
}

// The prompt ends in a full stop, preceded by "in hex" for hexadecimal input. Text that already
// ends in punctuation, such as "Port?", gets no full stop.
const PromptCase kPromptCases[] = {
    {"Decimal", "Configuration Index", false, "Debug Mode : Enter Configuration Index."},
    {"Hexadecimal", "Configuration Index", true, "Debug Mode : Enter Configuration Index in hex."},
    {"EndsInPunctuation", "Port?", false, "Debug Mode : Enter Port?"},
};

INSTANTIATE_TEST_SUITE_P(Table, DebugModePrompts, testing::ValuesIn(kPromptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugModeValues, AWideAnswerIsTruncated)
{
    Install(BenchBuilder().operatorRules({Choose("Debug Mode : Enter", 0x12345)}));
    CAppState::TestSuiteMode(TestSuiteModeDebug);
    std::uint16_t value = 0;
    // The last argument, 0xFFFFF, is wider than the 16-bit target, so the answer 0x12345 is let
    // through and only its low 16 bits are stored: 0x2345.
    EXPECT_TRUE(ZelDevice_DebugModeGetValueUSHORT(&value, "Length", true, 0xFFFFF));
    CAppState::TestSuiteMode(TestSuiteModeNormal);
    EXPECT_EQ(value, 0x2345);
}

TEST_F(DebugModeValues, NoAnswerKeepsTheDefault)
{
    Install(BenchBuilder().operatorRules({Answer("Debug Mode : Enter", OperatorReply::Cancel)}));
    // Set before the call, because the line checked at the end is logged during it.
    m_State.SetVerbosity(Diagnostic);
    CAppState::TestSuiteMode(TestSuiteModeDebug);
    std::uint32_t value = 7;
    // A cancelled prompt still returns true, so a caller cannot tell from the result whether the
    // operator answered. The value stays 7 and is logged as 0x7 although decimal input was asked
    // for.
    EXPECT_TRUE(ZelDevice_DebugModeGetValueULONG(&value, "Length", false, 100));
    CAppState::TestSuiteMode(TestSuiteModeNormal);
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(Logged("User did not select a number: using default value: 0x7."));
}

} // namespace
