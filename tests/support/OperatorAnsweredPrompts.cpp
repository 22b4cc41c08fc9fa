#include "OperatorAnsweredPrompts.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/state/AppState.h"
#include "groundwork/QtSignaler.h"

#include <atomic>

namespace benchtest {

namespace {

class OperatorAnsweredPrompts : public CUserInput
{
public:
    OperatorAnsweredPrompts() { m_State = &m_Cell; }
    std::optional<CSafeString> ShowSingleFilePicker(sv const&, sv const&, sv const&, sv const&) override { return {}; }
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

void InstallOperatorAnsweredPrompts()
{
    if (!CAppState::HasQtSignaler())
        CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
    CAppState::UserInput(new OperatorAnsweredPrompts());
}

} // namespace benchtest
