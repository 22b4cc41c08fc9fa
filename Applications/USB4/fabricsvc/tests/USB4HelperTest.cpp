// The USB4 helper: registration and lookup, ownership of the suite's record,
// the settings it reads when it is made, requirement logging, the debug timer
// and the abort check.
#include "FabricTestSupport.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/xhci/UsbDeviceSpec.h"
#include "groundwork/Clock.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/services/XhciTestServices.h"

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// The xHCI test services of a suite, which say when they are destroyed.
class WatchedServices : public CXhciTestServices
{
public:
    explicit WatchedServices(bool& destroyed) : m_destroyed(destroyed)
    {
        EXPECT_EQ(SelectStack(TS_STACK_XHCI, 1), 0u);
        EXPECT_EQ(SelectHostController(FindFirstHC(), EnumAnyPeripheral, PromptNever, 15000), 0u);
    }
    ~WatchedServices() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

class USB4HelperTest : public LoggingTest
{
protected:
    USB4HelperTest() { CAppState::ZelLogVerbosityLevel(Verbose); }
    ~USB4HelperTest() override
    {
        CAppState::RemoveHelper();
        for (char const* key : {"CL0TransitionTimer", "ZelAnalyzerVerbose"})
            CAppState::AppSettings()->RemoveSetting(key, ScopeUserApplication);
        ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;
        CUSB4Helper::debugTimer = {};
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
    }

    static void Set(char const* key, char const* value)
    {
        ASSERT_TRUE(CAppState::AppSettings()->UpdateAppSetting(key, value, ScopeUserApplication));
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (LoggedLine const& line : Lines())
            texts.push_back(line.text);
        return texts;
    }
};

TEST_F(USB4HelperTest, RegisteredHelperIsFoundAndReplacedByTheNextOne)
{
    EXPECT_FALSE(Usb4HelperCreated());
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    ASSERT_TRUE(Usb4HelperCreated());
    CUSB4Helper* first = Usb4Helper();
    EXPECT_EQ(static_cast<ZelHelper*>(first), CAppState::Helper());
    EXPECT_EQ(XhciHelper(), first) << "it is an xHCI helper too";

    //   [xHCI]
    //     1 |
    //   [HS device]
    ManualClock clock;
    ClockOverride installed(clock);
    ScopedBench bench = BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)).install();
    bool destroyed = false;
    auto* record = new UsbZelPointers;
    record->m_pTestServices = new WatchedServices(destroyed);
    InitUsb4Helper(record, RUNNING_TEST_SUITE_INIT);
    EXPECT_NE(Usb4Helper(), nullptr);
    EXPECT_FALSE(destroyed);
    // The helper owns the record and the services it names.
    CAppState::RemoveHelper();
    EXPECT_TRUE(destroyed);
}

TEST_F(USB4HelperTest, AnotherKindOfHelperIsRefusedWithoutAStackTraceBelowDetailed)
{
    InitXhciHelper(nullptr);
    EXPECT_FALSE(Usb4HelperCreated());
    EXPECT_EQ(ThrownText([] { Usb4Helper(); }), "INTERNAL ERROR - USB4 ZelHelper does not exist.");
    EXPECT_TRUE(Lines().empty());

    CAppState::ZelLogVerbosityLevel(Detailed);
    EXPECT_EQ(ThrownText([] { Usb4Helper(); }), "INTERNAL ERROR - USB4 ZelHelper does not exist.");
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().front().text, "Printing stack trace.");
}

struct TransitionCase
{
    char const* name;
    std::optional<char const*> setting;
    RunningTest running;
    std::uint64_t expected;
    std::vector<LoggedLine> lines;
};

TEST_F(USB4HelperTest, TransitionToCL0SettingIsStoredAndReported)
{
    const std::string used = "Using user-configured value of 5000ms for transition to CL0 timer.";
    const std::string larger = "Transition to CL0 timer is larger than certification requirement of 6500ms.";
    const std::vector<TransitionCase> cases = {
        {"absent", std::nullopt, RUNNING_TEST_SUITE_INIT, 6500, {}},
        {"the certified value", "6500", RUNNING_TEST_SUITE_INIT, 6500, {}},
        {"shorter at initialisation", "5000", RUNNING_TEST_SUITE_INIT, 5000, {{TEST_STATUS_PASS, used}}},
        {"longer at initialisation", "7000", RUNNING_TEST_SUITE_INIT, 7000,
         {{TEST_STATUS_PASS, "Using user-configured value of 7000ms for transition to CL0 timer."},
          {TEST_STATUS_FAIL, larger}}},
        {"longer at clean-up", "7000", RUNNING_TEST_SUITE_CLEANUP, 7000, {{TEST_STATUS_PASS, larger}}},
        {"shorter at clean-up", "5000", RUNNING_TEST_SUITE_CLEANUP, 5000, {}},
        {"only the low 32 bits", "4294972296", RUNNING_TEST_SUITE_INIT, 5000, {{TEST_STATUS_PASS, used}}},
        {"not a number", "soon", RUNNING_TEST_SUITE_INIT, 6500, {}},
    };
    for (TransitionCase const& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;
        CAppState::AppSettings()->RemoveSetting("CL0TransitionTimer", ScopeUserApplication);
        if (c.setting)
            Set("CL0TransitionTimer", *c.setting);
        ClearLines();
        InitUsb4Helper(nullptr, c.running);
        EXPECT_EQ(ConnectionManager::TRANSITION_TO_CL0, c.expected);
        ASSERT_EQ(Lines().size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(Lines()[i].text, c.lines[i].text);
            EXPECT_EQ(Lines()[i].status, c.lines[i].status);
        }
    }
}

TEST_F(USB4HelperTest, TheUserConfiguredValueIsAVerboseLine)
{
    Set("CL0TransitionTimer", "5000");
    CAppState::ZelLogVerbosityLevel(Normal);
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(USB4HelperTest, AnalyzerVerbosityIsReadWhenTheHelperIsMade)
{
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    Usb4Helper()->PrintAnalyzerVerbosity();
    EXPECT_TRUE(Lines().empty());

    Set("ZelAnalyzerVerbose", "true");
    Usb4Helper()->PrintAnalyzerVerbosity();
    EXPECT_TRUE(Lines().empty()) << "a later change needs a new helper";
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    EXPECT_TRUE(Usb4Helper()->m_AnalyzerVerbose);
    Usb4Helper()->PrintAnalyzerVerbosity();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].text, "Verbose analyzer output enabled.\n");
    EXPECT_EQ(Lines()[0].status, TEST_STATUS_WARNING);
}

TEST_F(USB4HelperTest, RequirementIsLoggedWithNumberAndTextAndAStatusOfZeroFails)
{
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    Usb4Helper()->USB4LogAssert(TEST_STATUS_PASS, static_cast<EUSB4_Assertions>(0));
    Usb4Helper()->USB4LogAssert(TEST_STATUS_WARNING, static_cast<EUSB4_Assertions>(1170));
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].text, "(USB4: 1.7.1) USB4 Specification requirement 1.7.1.");
    EXPECT_EQ(Lines()[0].status, TEST_STATUS_FAIL);
    EXPECT_EQ(Lines()[1].text, "(USB4: 8.2.1.1.1.1) USB4 Specification requirement 8.2.1.1.1.1.");
    EXPECT_EQ(Lines()[1].status, TEST_STATUS_WARNING);
}

TEST_F(USB4HelperTest, DebugTimerPrintsOnlyWhileActive)
{
    ManualClock clock;
    ClockOverride installed(clock);
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    CUSB4Helper::debugTimer.startTimeMs = CUSB4Helper::NowMs();
    clock.advance(42ms);
    Usb4Helper()->PrintDebugTimer("Enumeration");
    EXPECT_TRUE(Lines().empty()) << "inactive";

    CUSB4Helper::debugTimer.active = true;
    Usb4Helper()->PrintDebugTimer("Enumeration");
    Usb4Helper()->PrintDebugTimer(nullptr);
    CUSB4Helper::debugTimer.startTimeMs = 0;
    Usb4Helper()->PrintDebugTimer("never started");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Debug:  Enumeration (42ms).", "Debug:  42ms elapsed time."}));
}

TEST_F(USB4HelperTest, AbortCheckThrowsOnlyWhenTheFunctionIsToBeAborted)
{
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    EXPECT_EQ(ThrownText([] { Usb4Helper()->CheckForAbortAndThrowException(); }), "");
    CUIUpdate::GetUIUpdate()->AbortFunction(true);
    try {
        Usb4Helper()->CheckForAbortAndThrowException();
        ADD_FAILURE() << "no throw";
    } catch (ZelRunTimeException const& e) {
        EXPECT_STREQ(e.what(), "User aborted test");
        EXPECT_EQ(e.Status(), TEST_STATUS_ABORT);
    }
}

TEST(USB4HelperFormats, FormatsDifferFromTheDefaultOnlyWhereNamed)
{
    EXPECT_EQ(CUSB4Helper::FORMAT_FAIL.m_Color, (ZelColor{255, 0, 0, 255}));
    EXPECT_EQ(TestPartFormat().m_FontWeight, kBoldFontWeight);
    EXPECT_TRUE(AdapterFormat().m_Italic);
    EXPECT_EQ(AdapterFormat().m_FontWeight, kNormalFontWeight);
    EXPECT_EQ(GoodCheckFormat().m_BackColor, kPlainBackground);
    EXPECT_EQ(VerboseDebugLogLevel(), Verbose);
    EXPECT_EQ(DiagnosticDebugLogLevel(), Diagnostic);
}

} // namespace
