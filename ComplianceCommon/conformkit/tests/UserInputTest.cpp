#include <gtest/gtest.h>

#include <string>

#include "AppStateForTests.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "groundwork/ZelException.h"

namespace
{
class PromptInterface : public ::testing::Test
{
protected:
    PromptInterface()
        : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)),
          m_Prompt(dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput()))
    {
        m_Prompt.UserInputState(EUserInputState::Initial);
    }
    ~PromptInterface() override { CAppState::TestSuiteMode(TestSuiteModeNormal); }

    AppStateForTests m_App;
    CUserInputCmdLine& m_Prompt;
};

struct StateCase
{
    EUserInputState state;
    const char* name;
    bool closedByUser;
    bool closedEarly;
};

class PromptStates : public PromptInterface, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(PromptStates, QueriesAndNamesFollowTheState)
{
    const StateCase& c = GetParam();
    m_Prompt.UserInputState(c.state);
    EXPECT_EQ(m_Prompt.UserInputStateString().std_string(), c.name);
    EXPECT_EQ(m_Prompt.ClosedByUser(), c.closedByUser);
    EXPECT_EQ(m_Prompt.ClosedEarly(), c.closedEarly);
    EXPECT_EQ(m_Prompt.Active(), c.state == EUserInputState::Active);
    EXPECT_EQ(m_Prompt.TimedOut(), c.state == EUserInputState::TimedOut);
    EXPECT_EQ(m_Prompt.ClosedInSoftware(), c.state == EUserInputState::ClosedInSoftware);
    EXPECT_EQ(m_Prompt.CreationFailed(), c.state == EUserInputState::CreationFailed);
    EXPECT_EQ(m_Prompt.UserCancelled(), c.state == EUserInputState::ClosedUserRejected);
    EXPECT_TRUE(m_Prompt.ReturnedDebugResult()) << "outside debug mode";
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptStates,
    ::testing::Values(StateCase{EUserInputState::Initial, "Initial", false, false},
                      StateCase{EUserInputState::Active, "Active", false, false},
                      StateCase{EUserInputState::ClosedUserAccepted, "Closed User Accepted", true, true},
                      StateCase{EUserInputState::ClosedUserRejected, "Closed User Rejected", true, true},
                      StateCase{EUserInputState::TimedOut, "Timed Out", false, true},
                      StateCase{EUserInputState::ClosedInSoftware, "Closed In Software", false, false},
                      StateCase{EUserInputState::CreationFailed, "Creation Failed", false, false}));

TEST_F(PromptInterface, UnknownStateNameCarriesTheIndent)
{
    CIndentScope indent;
    EXPECT_EQ(CUserInput::UserInputStateString(static_cast<EUserInputState>(7)).std_string(), "  Unknown (7)");
}

TEST_F(PromptInterface, DebugResultFollowsTheAnswerInDebugMode)
{
    CAppState::TestSuiteMode(TestSuiteModeDebug);
    m_Prompt.UserInputState(EUserInputState::ClosedUserRejected);
    EXPECT_FALSE(m_Prompt.ReturnedDebugResult());
    m_Prompt.UserInputState(EUserInputState::ClosedUserAccepted);
    EXPECT_TRUE(m_Prompt.ReturnedDebugResult());
}

struct UserInputDefaultCase
{
    const char* label;
    std::uintptr_t value;
    ENumericBase base;
    std::uintptr_t expected;
    const char* thrownPart; // null: nothing thrown
};

class DebugIntegerDefault : public PromptInterface, public ::testing::WithParamInterface<UserInputDefaultCase>
{
};

TEST_P(DebugIntegerDefault, IsClampedAndReportedOutsideDebugMode)
{
    const UserInputDefaultCase& c = GetParam();
    std::uintptr_t value = c.value;
    std::string thrown;
    try {
        m_Prompt.DebugGetInteger(EUIMode::Modal, 0xFFFFFFFF, "Lanes", "", &value, c.base, true, 10, 1, "", "",
                                 gui::EAbortPromptState::Hide, "");
    } catch (const ZelRunTimeException& error) {
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        thrown = error.what();
    }
    EXPECT_EQ(value, c.expected);
    if (c.thrownPart) {
        EXPECT_NE(thrown.find(c.thrownPart), std::string::npos) << thrown;
        EXPECT_NE(thrown.find("This is almost certainly an error in the test."), std::string::npos);
    } else {
        EXPECT_TRUE(thrown.empty()) << thrown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, DebugIntegerDefault,
    ::testing::Values(UserInputDefaultCase{"inRange", 5, ENumericBase::Decimal, 5, nullptr},
                      UserInputDefaultCase{"belowMin", 0, ENumericBase::Decimal, 1,
                                  "smaller than the minimum allowed value.  The input value is set to the min "
                                  "value:\n    MIN: 1, MAX: 10, input value: 0."},
                      UserInputDefaultCase{"aboveMax", 11, ENumericBase::Decimal, 10,
                                  "greater than the maximum allowed value.  The input value is set to the max "
                                  "value:\n    MIN: 1, MAX: 10, input value: 11."},
                      UserInputDefaultCase{"hexadecimal", 11, ENumericBase::Hexadecimal, 10,
                                  "MIN: 0x1, MAX: 0xA, input value: 0xB."},
                      UserInputDefaultCase{"wideDefault", 0x100000005ull, ENumericBase::Decimal, 10,
                                  "input value: 4294967301."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PromptInterface, IntegerPromptLogsItsAdditionalTextOnlyWhenGiven)
{
    m_Prompt.DisableInput();
    std::uintptr_t value = 0;
    m_Prompt.GetInteger(EUIMode::Modal, 0xFFFFFFFF, "Port number", "", &value, ENumericBase::Decimal, false, 9, 0, "",
                        "", gui::EAbortPromptState::Hide, "");
    EXPECT_TRUE(m_App.Logged("Return integer: Port number"));
    EXPECT_FALSE(m_App.Logged("   \n"));
    m_Prompt.GetInteger(EUIMode::Modal, 0xFFFFFFFF, "Lane", "between 0 and 3", &value, ENumericBase::Decimal, false,
                        3, 0, "", "", gui::EAbortPromptState::Hide, "");
    EXPECT_TRUE(m_App.Logged("   between 0 and 3"));
}

TEST_F(PromptInterface, VifPickerUsesTheVifFilterAndSetting)
{
    std::string filter, setting;
    QObject receiver;
    QObject::connect(CAppState::QtSignaler(), &CQtSignaler::PickSingleFile, &receiver,
                     [&](sv_wrapper const&, sv_wrapper const&, sv_wrapper const& f, sv_wrapper const& s) {
                         filter = f.str();
                         setting = s.str();
                         return std::optional<CSafeString>();
                     });
    EXPECT_FALSE(m_Prompt.PickSingleVIF("Choose", "/srv", "").has_value());
    EXPECT_EQ(filter, "Vendor Info Files (*.xml)");
    EXPECT_EQ(setting, "vif");
    m_Prompt.PickSingleVIF("Choose", "/srv", "productVif");
    EXPECT_EQ(setting, "productVif");
}

TEST_F(PromptInterface, SelectAndLogVifAlwaysHoldsAText)
{
    QObject receiver;
    QObject::connect(CAppState::QtSignaler(), &CQtSignaler::PickSingleFile, &receiver,
                     [](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                         return std::optional<CSafeString>(CSafeString("/srv/product.xml"));
                     });
    // Without a test-suite report a chosen file is not returned.
    const std::optional<CSafeString> chosen = m_Prompt.SelectAndLogVIF("Choose", "/srv", "");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->empty());
}
} // namespace
