#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "conformkit/state/AppSettings.h"
#include "AppStateHarness.h"
#include "conformkit/state/DUTInfo.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/state/ServiceHelper.h"
#include "SuiteLogRun.h"
#include "conformkit/state/SuiteRuntimeState.h"
#include "conformkit/state/ThirdPartySettings.h"
#include "groundwork/UIHelperBase.h"
#include "conformkit/log/LoggerConsole.h"
#include "groundwork/ZelException.h"

using namespace conformtest;

namespace {

// A console logger that tells when the state destroys it.
class FlaggedLogger : public ZelLoggerConsole
{
public:
    FlaggedLogger(CCommandLineMgr& mgr, bool& destroyed) : ZelLoggerConsole(mgr, nullptr), m_Destroyed(destroyed) {}
    ~FlaggedLogger() override { m_Destroyed = true; }

private:
    bool& m_Destroyed;
};

std::string AppStateThrownText(std::function<void()> const& call)
{
    try {
        call();
    } catch (ZelRunTimeException const& error) {
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        return error.what();
    }
    return "no throw";
}

TEST(AppStateLife, CheckedAccessorsThrowWithoutAState)
{
    CAppState::CleanupAppState();
    EXPECT_FALSE(CAppState::AppStateSet());
    EXPECT_FALSE(CAppState::UserInputEnabled());
    CAppState::ZelMinimumDisplayUpdateTime(5);
    EXPECT_EQ(AppStateThrownText([] { CAppState::Log(); }), "INTERNAL ERROR: application state is not defined.");
    EXPECT_EQ(AppStateThrownText([] { CAppState::UIType(); }), "INTERNAL ERROR: application state is not defined.");
    EXPECT_EQ(AppStateThrownText([] { CAppState::CheckAppStateInitialized("own text"); }), "own text");
}

TEST(AppStateLife, MissingSubsystemsNameThemselves)
{
    AppStateHarness harness;
    EXPECT_EQ(AppStateThrownText([] { CAppState::UserInput(); }), "INTERNAL ERROR: user input subsystem is not initialized.");
    EXPECT_EQ(AppStateThrownText([] { CAppState::DUTInfo(); }), "INTERNAL ERROR: certification mode manager is not initialized.");
    std::string helper = AppStateThrownText([] { CAppState::Helper(); });
    EXPECT_NE(helper.find("ComplianceCommon/conformkit/AppState("), std::string::npos);
    EXPECT_NE(helper.find("): Helper:\nINTERNAL ERROR: ZelHelper instance is not initialized."), std::string::npos);
}

TEST(AppStateLife, CleanupFreesWhatWasHandedOverButNotTheOutputter)
{
    bool loggerDestroyed = false;
    CCommandLineMgr mgr;
    AppStateHarness harness({}, {}, std::make_unique<FlaggedLogger>(mgr, loggerDestroyed));
    CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    EXPECT_EQ(UIHelperBase::m_UISignaler, CAppState::m_Signaler);
    CAppState::CleanupAppState();
    EXPECT_TRUE(loggerDestroyed);
    EXPECT_EQ(CAppState::m_Signaler, nullptr);
    EXPECT_EQ(UIHelperBase::m_UISignaler, nullptr);
    EXPECT_NE(harness.outputter.OutputBuffer(), nullptr);
    CAppState::CleanupAppState();
}

TEST(AppStateValues, SettersGettersAndDefaults)
{
    AppStateHarness harness;
    EXPECT_EQ(CAppState::ZelMinimumDisplayUpdateTime(), 300u);
    EXPECT_EQ(CAppState::ZelLogVerbosityLevel(), Normal);
    EXPECT_FALSE(CAppState::IsCurrentFilter());
    CAppState::CurrentFilter(0);
    EXPECT_TRUE(CAppState::IsCurrentFilter());
    CAppState::ClearFilter();
    EXPECT_FALSE(CAppState::IsCurrentFilter());
    CAppState::AppendReportNamePart("A");
    CAppState::AppendReportNamePart("B");
    EXPECT_EQ(CAppState::ReportNamePart(), "AB");
    EXPECT_FALSE(CAppState::GetCommandLineArg("vif").has_value());
    CAppState::AddCommandLineArg("vif", "a.xml");
    CAppState::AddCommandLineArg("vif", "b.xml");
    EXPECT_EQ(*CAppState::GetCommandLineArg("vif"), CSafeString("b.xml"));
    EXPECT_EQ(CAppState::ApplicationName(), CSafeString("unitapp"));
    EXPECT_FALSE(CAppState::InitialWorkingDirectory().empty());
    EXPECT_EQ(CAppState::CurrentTestLog(), nullptr);
    CAppState::ZelLogVerbosityLevel(Verbose);
    EXPECT_EQ(CAppState::GetArchitectureType(), ArchitectureX64);
    EXPECT_NE(harness.outputter.AllText().find("Retrieving architecture: x64"), std::string::npos);
}

class CountingHelper : public ZelHelper
{
public:
    bool ValidatePointers(bool, TEST_STATUS) const override { return true; }
};

struct SDeleterLog {
    int calls = 0;
};

custom_unique_ptr<ZelHelper, ZelHelper> MakeHelper(SDeleterLog& log)
{
    return custom_unique_ptr<ZelHelper, ZelHelper>(new CountingHelper, [&log](ZelHelper* helper) {
        ++log.calls;
        CustomDelete(helper);
    });
}

TEST(AppStateHelper, RegisteringReplacingAndRemovingUseTheOwnDeleters)
{
    AppStateHarness harness;
    SDeleterLog first, second;
    CAppState::Helper(MakeHelper(first));
    ZelHelper* registered = CAppState::Helper();
    custom_unique_ptr<ZelHelper, ZelHelper> same(registered, [](ZelHelper*) {});
    CAppState::Helper(std::move(same));
    EXPECT_EQ(first.calls, 0);
    CAppState::Helper(MakeHelper(second));
    EXPECT_EQ(first.calls, 1);
    CAppState::RemoveHelper();
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(CAppState::HelperCreated());
    CAppState::RemoveHelper();
}

class FixedRuntimeState : public ZelSuiteRuntimeState
{
public:
    bool IsValid() const override { return valid; }
    std::string FailureMessage() const override { return "engine lost its tree"; }
    bool valid = true;
};

TEST(ServiceHelperBase, PhasesAndRuntimeValidation)
{
    AppStateHarness harness;
    CountingHelper helper;
    EXPECT_FALSE(helper.InAnyGroup());
    FixedRuntimeState state;
    state.m_Phase = 2;
    CAppState::SuiteRuntimeState(&state);
    EXPECT_TRUE(helper.InExitGroup());
    EXPECT_FALSE(helper.InMainSequence());
    state.valid = false;
    EXPECT_FALSE(helper.ValidatePointersRuntimeState(&state, false, TEST_STATUS_WARNING));
    EXPECT_NE(harness.outputter.AllText().find("Runtime state for this test suite is invalid: engine lost its tree"),
              std::string::npos);
    EXPECT_THROW(helper.ValidatePointersRuntimeState(nullptr, true, TEST_STATUS_WARNING), ZelRunTimeException);
    CAppState::SuiteRuntimeState(nullptr);
}

TEST(ServiceHelperBase, ExceptionReportsNameTheStatus)
{
    struct {
        TEST_STATUS status;
        char const* text;
        bool skipping;
        char const* expected;
    } const rows[] = {
        {TEST_STATUS_FAIL, "", false, "  Status: FAILED (0x80000000)."},
        {0xC0000000u, "lost", true, "  Status: FAILED (aborted) (0xC0000000):\n    lost"},
        {TEST_STATUS_WARNING, "", false, "  Status: WARNING (0x08000000)."},
        {TEST_STATUS_ERROR, "", false, "  Status: <UNKNOWN LOG STATUS> (0x20000000)."},
    };
    for (auto const& row : rows) {
        AppStateHarness harness;
        CountingHelper helper;
        helper.PrintStdExceptionMessage(row.status, row.text, row.skipping);
        std::string shown = harness.outputter.AllText();
        EXPECT_NE(shown.find(row.expected), std::string::npos) << shown;
        EXPECT_EQ(shown.find("...skipping test steps: test failed...") != std::string::npos, row.skipping);
    }
    AppStateHarness harness;
    CountingHelper helper;
    helper.PrintStdExceptionMessage(std::runtime_error("plain"), false);
    helper.PrintStdExceptionMessage(ZelRunTimeException("zel", TEST_STATUS_WARNING), false);
    std::string shown = harness.outputter.AllText();
    EXPECT_NE(shown.find("Error: plain"), std::string::npos);
    EXPECT_NE(shown.find("Zel Error: zel"), std::string::npos);
}

TEST(ServiceHelperBase, BytesAsTextAndCode)
{
    std::uint8_t const bytes[] = {0x01, 0xAB, 0xFF};
    std::string out;
    ZelHelper::BytesToString(out, bytes, 3, false);
    EXPECT_EQ(out, "01 ab ff");
    ZelHelper::BytesToCode(out, bytes, 3, false);
    EXPECT_EQ(out, "0x01, 0xAB, 0xFF");
    ZelHelper::BytesToString(out, bytes, 1, "", "", true);
    EXPECT_EQ(out, "0x01, 0xAB, 0xFF 01");
    ZelHelper::BytesToString(out, bytes, 0, true);
    EXPECT_EQ(out, "0x01, 0xAB, 0xFF 01");
    ZelHelper::BytesToString(out, nullptr, 3, false);
    EXPECT_EQ(out, "");
}

TEST(ServiceHelperBase, EndFunctionNeedsThePromptObject)
{
    AppStateHarness harness;
    CountingHelper helper;
    EXPECT_EQ(AppStateThrownText([&] { helper.EndFunction(); }), "INTERNAL ERROR: user input subsystem is not initialized.");
}

TEST(DeviceInfo, StoredIdentityDecidesValidityAndTheTextShowsTheMembers)
{
    AppStateHarness harness;
    CAppState::DUTInfo(std::make_unique<CDUTInfo>(true));
    CDUTInfo& info = *CAppState::DUTInfo();
    info.Clear();
    EXPECT_EQ(info.MakeDisplayString(), CSafeString(""));
    CAppState::InCertificationMode(true);
    EXPECT_FALSE(CAppState::DutInfoGood());
    EXPECT_EQ(info.MakeDisplayString(), CSafeString("<enter device info>"));

    info.m_TID = "T-1";
    info.m_RoomNumber = "R2";
    EXPECT_EQ(info.MakeDisplayString(), CSafeString("<device info entered incorrectly>"));
    info.Save();
    EXPECT_TRUE(CAppState::DutInfoGood());
    EXPECT_EQ(info.MakeDisplayString(), CSafeString("TID: T-1 (Room: R2)"));
    info.m_TestBed = "Bed";
    EXPECT_EQ(info.MakeDisplayString(), CSafeString("TID: T-1 (TestBed: Bed, Room: R2)"));

    CDUTInfo loaded(true);
    EXPECT_EQ(loaded.m_TID, CSafeString("T-1"));
    loaded.Clear();
    EXPECT_TRUE(loaded.m_TID.empty());
    EXPECT_FALSE(info.DUTIsValid());
    CAppState::InCertificationMode(false);
}

TEST(OtherApplicationSettings, ReadsAndWritesByName)
{
    CThirdPartySettings settings("OtherOrg", "OtherApp");
    EXPECT_TRUE(settings.IsEmpty());
    EXPECT_TRUE(settings.StatusGood());
    EXPECT_FALSE(settings.ValueStr("k").has_value());
    settings.SetValue("k", 7u);
    EXPECT_EQ(*settings.ValueStr("k"), CSafeString("7"));
    EXPECT_EQ(*settings.ValueUInt("k"), 7u);
    settings.SetValue("neg", "-1");
    EXPECT_FALSE(settings.ValueUInt("neg").has_value());
    settings.SetValue("empty", "");
    EXPECT_EQ(*settings.ValueStr("empty"), CSafeString(""));
    settings.Remove("k");
    EXPECT_FALSE(settings.Contains("k"));
    settings.Sync();
    EXPECT_EQ(settings.AppName(), CSafeString("OtherApp"));
    EXPECT_EQ(settings.OrganizationName(), CSafeString("OtherOrg"));
    // The other application's settings are as the test found them.
    settings.Remove("neg");
    settings.Remove("empty");
    settings.Sync();
    EXPECT_TRUE(settings.IsEmpty());
}

} // namespace
