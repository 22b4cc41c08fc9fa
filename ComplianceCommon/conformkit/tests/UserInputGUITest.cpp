// The graphical prompt object: rich text, bullet lists, the abort button, and the pickers and
// close requests passed on to the front end. Dialog building needs widgets: the window's tests.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>


#include "conformkit/state/AppState.h"
#include "AppStateForTests.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"
#include "conformkit/input/UserInputGUI.h"
#include "groundwork/ZelException.h"

namespace {

class UserInputGUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        state = std::make_unique<AppStateForTests>(std::make_unique<CUserInputGUI>());
        prompts = dynamic_cast<CUserInputGUI*>(CAppState::UserInput());
        ASSERT_NE(prompts, nullptr);
    }

    void TearDown() override
    {
        CAppState::TestSuiteExecuting(false);
        state.reset();
    }

    std::unique_ptr<AppStateForTests> state;
    CUserInputGUI* prompts = nullptr;
};

std::string Text(CSafeString const& text)
{
    return text.std_string();
}

TEST_F(UserInputGUITest, PlainRichText)
{
    struct Case {
        char const* name;
        char const* text;
        bool escape;
        char const* expected;
    };
    for (Case const& row : {
             Case{"empty", "", false, ""},
             Case{"two words", "one\ntwo", false, "one<br>two"},
             Case{"trailing break", "one\n", false, "one<br>"},
             Case{"escaped tag keeps breaks", "<b>\"&\"</b>\n", true, "&lt;b&gt;&quot;&amp;&quot;&lt;/b&gt;\n"},
             Case{"empty escaped", "", true, ""},
         })
        EXPECT_EQ(Text(prompts->RichText(row.text, row.escape)), row.expected) << row.name;
}

TEST_F(UserInputGUITest, FormattedRichText)
{
    CFormatInfo plain;
    CFormatInfo emphasised;
    emphasised.m_FontWeight = 700;
    emphasised.m_Italic = true;
    emphasised.m_Color = ZelColor{255, 0, 0, 255};
    CFormatInfo clearBack;
    clearBack.m_BackColor = ZelColor{255, 255, 255, 0};
    CFormatInfo underlined;
    underlined.m_Underline = true;
    underlined.m_BackColor = ZelColor{0, 16, 255, 255};
    struct Case {
        char const* name;
        CFormatInfo const& format;
        char const* expected;
    };
    for (Case const& row : {
             Case{"default format", plain, "<span >x</span>"},
             Case{"weight italic colour", emphasised,
                  "<span style=\" font-weight: 700;  font-style: italic;  color: #FF0000\">x</span>"},
             Case{"transparent white counts", clearBack, "<span style=\" background-color: #FFFFFF\">x</span>"},
             Case{"underline and background", underlined,
                  "<span style=\" text-decoration: underline;  background-color: #0010FF\">x</span>"},
         })
        EXPECT_EQ(Text(prompts->RichText(row.format, "x", false)), row.expected) << row.name;
}

TEST_F(UserInputGUITest, BulletLists)
{
    CFormatInfo plain;
    EXPECT_EQ(Text(prompts->BulletList({}, plain)), "<UL></UL>");
    EXPECT_EQ(Text(prompts->BulletList({CSafeString("a"), CSafeString("b\nc")}, plain)),
              "<UL><LI><span >a</span></LI><LI><span >b<br>c</span></LI></UL>");
}

TEST_F(UserInputGUITest, AbortButtonResolution)
{
    struct Case {
        char const* name;
        gui::EAbortPromptState state;
        EUIMode mode;
        bool executing;
        char const* text;
        gui::EAbortPromptState resolved;
        char const* resolvedText;
    };
    using gui::EAbortPromptState;
    for (Case const& row : {
             Case{"modal while executing", EAbortPromptState::ShowIfModalAndExecuting, EUIMode::Modal, true, "",
                  EAbortPromptState::Show, "Abort Test Suite"},
             Case{"modal while idle", EAbortPromptState::ShowIfModalAndExecuting, EUIMode::Modal, false, "",
                  EAbortPromptState::Hide, ""},
             Case{"modeless while executing", EAbortPromptState::ShowIfModalAndExecuting, EUIMode::Modeless, true, "",
                  EAbortPromptState::Hide, ""},
             Case{"shown while idle", EAbortPromptState::Show, EUIMode::Modeless, false, "", EAbortPromptState::Show,
                  "Abort"},
             Case{"own text", EAbortPromptState::Show, EUIMode::Modal, true, "Stop", EAbortPromptState::Show, "Stop"},
             Case{"hidden keeps text", EAbortPromptState::Hide, EUIMode::Modal, true, "Stop", EAbortPromptState::Hide,
                  "Stop"},
         }) {
        CAppState::TestSuiteExecuting(row.executing);
        auto const [state, text] = CUserInputGUI::ResolveAbortButton(row.state, row.mode, row.text);
        EXPECT_EQ(state, row.resolved) << row.name;
        EXPECT_EQ(Text(text), row.resolvedText) << row.name;
    }
    EXPECT_THROW(CUserInputGUI::ResolveAbortButton(static_cast<gui::EAbortPromptState>(3), EUIMode::Modal, ""),
                 ZelException);
}

TEST_F(UserInputGUITest, PickersAreAnsweredByTheFrontEnd)
{
    CQtSignaler* signaler = CAppState::QtSignaler();
    EXPECT_FALSE(prompts->PickSingleFile("Pick", "/tmp", "*.xml", "").has_value());
    QObject::connect(signaler, &CQtSignaler::PickSingleFile, signaler,
                     [](sv_wrapper const& caption, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                         return std::optional<CSafeString>(CSafeString("/chosen/") + CSafeString(caption));
                     });
    QObject::connect(signaler, &CQtSignaler::PickDirectory, signaler,
                     [](sv_wrapper const&, sv_wrapper const& dir, sv_wrapper const&) {
                         return std::optional<CSafeString>(CSafeString(dir));
                     });
    QObject::connect(signaler, &CQtSignaler::PickMultipleFiles, signaler,
                     [](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                         return make_custom_unique<std::optional<std::vector<CSafeString>>>(
                             std::vector<CSafeString>{CSafeString("a"), CSafeString("b")});
                     });
    EXPECT_EQ(Text(*prompts->PickSingleFile("file", "/tmp", "*.xml", "")), "/chosen/file");
    EXPECT_EQ(Text(*prompts->PickDirectory("Folder", "/data", "")), "/data");
    auto files = prompts->PickMultipleFiles("Files", "/tmp", "*", "");
    ASSERT_TRUE(files && files->has_value());
    EXPECT_EQ((*files)->size(), 2u);
}

TEST_F(UserInputGUITest, ClosingAlwaysAsksToCloseWithoutEndingTheRun)
{
    std::vector<bool> closes;
    QObject::connect(CAppState::QtSignaler(), &CQtSignaler::CloseUserInput, CAppState::QtSignaler(),
                     [&closes](bool endRun) { closes.push_back(endRun); });
    UIHelperBase::UserInputState(EUserInputState::Active);
    prompts->CloseUserInput(true);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes.front());
    EXPECT_EQ(UIHelperBase::UserInputState().load(), EUserInputState::ClosedInSoftware);
    UIHelperBase::UserInputState(EUserInputState::ClosedUserAccepted);
    prompts->CloseUserInput(false);
    EXPECT_EQ(UIHelperBase::UserInputState().load(), EUserInputState::ClosedUserAccepted);
}

} // namespace
