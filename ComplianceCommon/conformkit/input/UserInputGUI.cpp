#include "conformkit/input/UserInputGUI.h"

#include "promptkit/AbortPrompt.h"

#include <memory>
#include <string_view>

#include <QObject>

#include "conformkit/state/AppState.h"
#include "promptkit/BooleanChoicePopup.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "promptkit/GetIntegerPopup.h"
#include "groundwork/QtSignaler.h"
#include "promptkit/SelectItemPopup.h"
#include "promptkit/SelectMultipleItemsPopup.h"
#include "promptkit/ShowInfoPopup.h"
#include "conformkit/log/TextHelpers.h"
#include "groundwork/UIHelperBase.h"
#include "groundwork/ZelException.h"

namespace {

// A null answer pointer can only come from a direct caller: the prompt interface skips such prompts.
[[noreturn]] void ThrowNullAnswer(int line, char const* operation, char const* kind)
{
    UIHelperBase::UserInputState(EUserInputState::CreationFailed);
    DoThrow<ZelException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nINTERNAL ERROR: NULL %s return value pointer.", __FILE__,
                          line, operation, kind);
}

// Builds the dialog; a constructor that throws leaves nothing behind.
template <typename Popup, typename... Args>
ZelPopupBase* MakePopup(Args&&... args)
{
    return std::make_unique<Popup>(std::forward<Args>(args)...).release();
}

std::string ColorText(ZelColor const& color)
{
    return CFormattedString("#%02X%02X%02X", color.red, color.green, color.blue).Text();
}

} // namespace

CUserInputGUI::CUserInputGUI()
{
    m_State = &UIHelperBase::UserInputState();
    Reset();
}

CUserInputGUI::~CUserInputGUI()
{
    Reset();
}

void CUserInputGUI::SetUserInputParent(QObject* parent)
{
    auto& self = dynamic_cast<CUserInputGUI&>(*CAppState::UserInput());
    self.SetParent(parent);
    ZelPopupBase::ParentWindow(parent);
    self.ClearUserInputState();
}

std::optional<CSafeString> CUserInputGUI::ShowSingleFilePicker(sv const& caption, sv const& directory, sv const& filter,
                                                         sv const& settingName)
{
    return emit CAppState::QtSignaler()->PickSingleFile(caption, directory, filter, settingName);
}

std::optional<CSafeString> CUserInputGUI::PickDirectory(sv const& caption, sv const& directory,
                                                        sv const& settingName)
{
    return emit CAppState::QtSignaler()->PickDirectory(caption, directory, settingName);
}

custom_unique_ptr<std::optional<std::vector<CSafeString>>>
CUserInputGUI::PickMultipleFiles(sv const& caption, sv const& directory, sv const& filter, sv const& settingName)
{
    return emit CAppState::QtSignaler()->PickMultipleFiles(caption, directory, filter, settingName);
}

void CUserInputGUI::CloseDialogImpl(bool)
{
    emit CAppState::QtSignaler()->CloseUserInput(false);
}

void CUserInputGUI::CloseUserInput(bool close)
{
    if (Active())
        m_State->store(EUserInputState::ClosedInSoftware);
    CloseDialogImpl(close);
}

CSafeString CUserInputGUI::RichText(sv const& text, bool escape)
{
    if (text.empty())
        return CSafeString();
    if (escape)
        return SanitizeHTML(text);
    std::string out;
    std::string_view const whole(text.data(), text.size());
    std::size_t start = 0;
    for (std::size_t lineBreak = whole.find('\n'); lineBreak != std::string_view::npos;
         lineBreak = whole.find('\n', start)) {
        out.append(whole.substr(start, lineBreak - start)).append("<br>");
        start = lineBreak + 1;
    }
    out.append(whole.substr(start));
    return CSafeString(std::move(out));
}

CSafeString CUserInputGUI::RichText(CFormatInfo const& format, sv const& text, bool escape)
{
    CSafeString const converted = RichText(text, escape);
    std::vector<CSafeString> parts;
    if (format.m_FontWeight != kNormalFontWeight)
        parts.emplace_back(CFormattedString(" font-weight: %u", static_cast<unsigned>(format.m_FontWeight)).Text());
    if (format.m_Italic)
        parts.emplace_back(CFormattedString(" font-style: italic").Text());
    if (format.m_Underline)
        parts.emplace_back(CFormattedString(" text-decoration: underline").Text());
    if (!(format.m_Color == kPlainForeground))
        parts.emplace_back(CFormattedString(" color: %s", ColorText(format.m_Color)).Text());
    if (!(format.m_BackColor == kPlainBackground))
        parts.emplace_back(CFormattedString(" background-color: %s", ColorText(format.m_BackColor)).Text());

    CSafeString attribute;
    if (!parts.empty())
        attribute = CFormattedString("style=\"%s\"", CSafeString::do_join(parts, "; ")).Text();
    return CSafeString(CFormattedString("<%s %s>%s</%s>", "span", attribute, converted, "span").Text());
}

CSafeString CUserInputGUI::BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format)
{
    CSafeString list("<UL>");
    for (auto const& item : items) {
        list += "<LI>";
        list += RichText(format, item, false);
        list += "</LI>";
    }
    list += "</UL>";
    return list;
}

std::pair<gui::EAbortPromptState, CSafeString> CUserInputGUI::ResolveAbortButton(gui::EAbortPromptState state,
                                                                                 EUIMode mode, sv const& text)
{
    AbortPrompt resolved =
        ResolveAbortPrompt(state, text, mode == EUIMode::Modal, CAppState::TestSuiteExecuting());
    return {resolved.state, std::move(resolved.text)};
}

ZelPopupBase* CUserInputGUI::MakeBooleanChoiceInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                    bool* returnValue, sv const& truePromptText,
                                                    sv const& falsePromptText,
                                                    gui::EAbortPromptState showAbortTestSuitePrompt,
                                                    sv const& abortTestSuitePromptText)
{
    if (returnValue == nullptr)
        ThrowNullAnswer(__LINE__, "MakeBooleanChoiceInput", "Boolean Choice");
    auto const [abortState, abortText] = ResolveAbortButton(showAbortTestSuitePrompt, mode, abortTestSuitePromptText);
    return MakePopup<ZelBooleanChoicePopup>(mode, timeout, text, returnValue, truePromptText, falsePromptText,
                                            abortState, sv(abortText));
}

ZelPopupBase* CUserInputGUI::MakeGetIntegerInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                 sv const& additionalText, std::uintptr_t* returnValue,
                                                 ENumericBase base, bool setInitialValue, std::uintptr_t max,
                                                 std::uintptr_t min, sv const& acceptPromptText,
                                                 sv const& rejectPromptText,
                                                 gui::EAbortPromptState showAbortTestSuitePrompt,
                                                 sv const& abortTestSuitePromptText)
{
    if (returnValue == nullptr)
        ThrowNullAnswer(__LINE__, "MakeGetIntegerInput", "Get Integer");
    auto const [abortState, abortText] = ResolveAbortButton(showAbortTestSuitePrompt, mode, abortTestSuitePromptText);
    return MakePopup<ZelGetIntegerPopup>(mode, timeout, text, additionalText,
                                         returnValue, base, setInitialValue,
                                         max, min,
                                         acceptPromptText, rejectPromptText, abortState, sv(abortText));
}

ZelPopupBase* CUserInputGUI::MakeSelectItemInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                 std::vector<CSafeString> const& items, std::int32_t* returnValue,
                                                 sv const& acceptPromptText, sv const& rejectPromptText,
                                                 gui::EAbortPromptState showAbortTestSuitePrompt,
                                                 sv const& abortTestSuitePromptText)
{
    if (returnValue == nullptr)
        ThrowNullAnswer(__LINE__, "MakeSelectItemInput", "Select Item");
    auto const [abortState, abortText] = ResolveAbortButton(showAbortTestSuitePrompt, mode, abortTestSuitePromptText);
    return MakePopup<ZelSelectItemPopup>(mode, timeout, text, items, returnValue, acceptPromptText,
                                         rejectPromptText, abortState, sv(abortText));
}

ZelPopupBase* CUserInputGUI::MakeSelectMultipleItemsInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                          std::vector<CSafeString> const& items,
                                                          std::vector<std::int32_t>** returnValues,
                                                          sv const& acceptPromptText, sv const& rejectPromptText,
                                                          gui::EAbortPromptState showAbortTestSuitePrompt,
                                                          sv const& abortTestSuitePromptText)
{
    if (returnValues == nullptr)
        ThrowNullAnswer(__LINE__, "MakeSelectMultipleItemsInput", "Select Multiple Items");
    auto const [abortState, abortText] = ResolveAbortButton(showAbortTestSuitePrompt, mode, abortTestSuitePromptText);
    return MakePopup<ZelSelectMultipleItemsPopup>(mode, timeout, text, items, returnValues, acceptPromptText,
                                                  rejectPromptText, abortState, sv(abortText));
}

ZelPopupBase* CUserInputGUI::MakeShowInfoInput(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose,
                                               sv const& closePromptText, EUIEmphasis emphasis,
                                               gui::EAbortPromptState showAbortTestSuitePrompt,
                                               sv const& abortTestSuitePromptText)
{
    auto const [abortState, abortText] = ResolveAbortButton(showAbortTestSuitePrompt, mode, abortTestSuitePromptText);
    return MakePopup<ZelShowInfoPopup>(mode, timeout, text, canClose, closePromptText, emphasis, abortState,
                                       sv(abortText));
}
