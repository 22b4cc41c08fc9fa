#include "promptkit/AbortPrompt.h"
#include "groundwork/ZelException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ResolveCase
{
    const char* name;
    gui::EAbortPromptState requested;
    bool modal;
    bool executing;
    const char* text;
    gui::EAbortPromptState state;
    const char* shownText;
};

void PrintTo(ResolveCase const& c, std::ostream* os)
{
    *os << c.name;
}

constexpr auto Show = gui::EAbortPromptState::Show;
constexpr auto Hide = gui::EAbortPromptState::Hide;
constexpr auto Conditional = gui::EAbortPromptState::ShowIfModalAndExecuting;

class AbortPromptResolution : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(AbortPromptResolution, DecidesButtonAndText)
{
    const ResolveCase& c = GetParam();
    const AbortPrompt resolved = ResolveAbortPrompt(c.requested, sv_wrapper(c.text), c.modal, c.executing);
    EXPECT_EQ(resolved.state, c.state);
    if (c.state == Show)
    {
        EXPECT_STREQ(resolved.text.get(), c.shownText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, AbortPromptResolution,
    ::testing::Values(ResolveCase{"ShowIdle", Show, true, false, nullptr, Show, "Abort"},
                      ResolveCase{"ShowExecuting", Show, false, true, "", Show, "Abort Test Suite"},
                      ResolveCase{"ShowOwnText", Show, true, true, "Stop now", Show, "Stop now"},
                      ResolveCase{"HideModalExecuting", Hide, true, true, nullptr, Hide, ""},
                      ResolveCase{"ConditionalModalExecuting", Conditional, true, true, nullptr, Show,
                                  "Abort Test Suite"},
                      ResolveCase{"ConditionalModalIdle", Conditional, true, false, nullptr, Hide, ""},
                      ResolveCase{"ConditionalModelessExecuting", Conditional, false, true, nullptr, Hide, ""},
                      ResolveCase{"ConditionalModelessIdle", Conditional, false, false, "Stop", Hide, ""},
                      ResolveCase{"ConditionalOwnText", Conditional, true, true, "Stop", Show, "Stop"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(AbortPromptResolution, RefusesAnUnknownState)
{
    for (int bad : {3, -1})
    {
        try
        {
            (void)ResolveAbortPrompt(static_cast<gui::EAbortPromptState>(bad), sv_wrapper(), true, true);
            ADD_FAILURE() << bad << " was accepted";
        }
        catch (ZelException const& e)
        {
            EXPECT_EQ(std::string(e.what()), "Unexpected Popup Abort Button state: " + std::to_string(bad));
        }
    }
}

} // namespace
