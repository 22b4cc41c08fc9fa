#include "HostchecksFixture.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/state/AppState.h"
#include "groundwork/QtSignaler.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <iostream>

namespace {

// The prompt object of the tests: it shows nothing itself; the bench's
// operator answers in the person's place.
class OperatorOnlyPrompts : public CUserInput {
public:
    OperatorOnlyPrompts() { m_State = &m_Cell; }
    std::optional<CSafeString> PickSingleFile(sv const&, sv const&, sv const&, sv const&) override { return {}; }
    std::optional<CSafeString> PickDirectory(sv const&, sv const&, sv const&) override { return {}; }
    custom_unique_ptr<std::optional<std::vector<CSafeString>>> PickMultipleFiles(sv const&, sv const&, sv const&,
                                                                                 sv const&) override
    {
        return make_custom_unique<std::optional<std::vector<CSafeString>>>();
    }
    void CloseUserInput(bool) override {}
    CSafeString RichText(sv const& text, bool) override { return CSafeString(text); }
    CSafeString RichText(CFormatInfo const&, sv const& text, bool) override { return CSafeString(text); }
    CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const&) override
    {
        return CSafeString(items, "\n * ");
    }
    void CloseDialogImpl(bool) override {}
    ZelPopupBase* MakeBooleanChoiceInput(EUIMode, std::uint32_t, sv const&, bool*, sv const&, sv const&,
                                         gui::EAbortPromptState, sv const&) override
    {
        return nullptr;
    }
    ZelPopupBase* MakeGetIntegerInput(EUIMode, std::uint32_t, sv const&, sv const&, std::uintptr_t*, ENumericBase,
                                      bool, std::uintptr_t, std::uintptr_t, sv const&, sv const&,
                                      gui::EAbortPromptState, sv const&) override
    {
        return nullptr;
    }
    ZelPopupBase* MakeSelectItemInput(EUIMode, std::uint32_t, sv const&, std::vector<CSafeString> const&,
                                      std::int32_t*, sv const&, sv const&, gui::EAbortPromptState,
                                      sv const&) override
    {
        return nullptr;
    }
    ZelPopupBase* MakeSelectMultipleItemsInput(EUIMode, std::uint32_t, sv const&, std::vector<CSafeString> const&,
                                               std::vector<std::int32_t>**, sv const&, sv const&,
                                               gui::EAbortPromptState, sv const&) override
    {
        return nullptr;
    }
    ZelPopupBase* MakeShowInfoInput(EUIMode, std::uint32_t, sv const&, bool, sv const&, EUIEmphasis,
                                    gui::EAbortPromptState, sv const&) override
    {
        return nullptr;
    }

private:
    std::atomic<EUserInputState> m_Cell{EUserInputState::Initial};
};

} // namespace

HostchecksTest::HostchecksTest()
{
    if (!CAppState::HasQtSignaler())
        CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    CAppState::UserInput(new OperatorOnlyPrompts());
}

OperatorRule HostchecksTest::Choose(const char* pattern, std::uint64_t item)
{
    return OperatorRule{.pattern = pattern, .value = item};
}

OperatorRule HostchecksTest::Answer(const char* pattern, OperatorReply reply)
{
    return OperatorRule{.pattern = pattern, .reply = reply};
}

std::vector<std::string> HostchecksTest::Prompts()
{
    std::vector<std::string> prompts;
    for (const BenchEvent& event :
         TheBench().events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Prompt; }))
        prompts.push_back(event.text);
    return prompts;
}

HostchecksTest::~HostchecksTest()
{
    // A failed test shows what was logged.
    if (HasFailure())
        for (const std::string& line : Lines())
            std::cout << "  log: " << line << '\n';
    // The suite's services free their device tree (slots, endpoints) while the bench is still there.
    if (XhciHelperCreated())
        ZelCommon_CloseTestSuite();
    CAppState::RemoveHelper();
    m_Bench.reset();
}

Bench& HostchecksTest::Install(const BenchBuilder& builder)
{
    // A suite left open on the bench before is closed with it.
    if (XhciHelperCreated())
        ZelCommon_CloseTestSuite();
    m_Bench.reset();
    m_Bench.emplace(builder.buildUnique());
    return **m_Bench;
}

bool HostchecksTest::Logged(const std::string& text) const { return StatusOf(text).has_value(); }

std::optional<TEST_STATUS> HostchecksTest::StatusOf(const std::string& text) const
{
    for (const auto& entry : m_State.Entries())
        if (entry.text.find(text) != std::string::npos)
            return entry.status;
    return std::nullopt;
}

std::vector<std::string> HostchecksTest::Lines() const
{
    std::vector<std::string> lines;
    for (const auto& entry : m_State.Entries())
        lines.push_back(entry.text);
    return lines;
}
