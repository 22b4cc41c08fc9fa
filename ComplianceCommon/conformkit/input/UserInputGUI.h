#pragma once
// CUserInputGUI: the prompt object of the graphical front end. It builds the prompt dialogs
// that the window's slots show, passes pickers and close requests on as signals, and turns
// text into the HTML subset that the dialogs and the output view display.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "conformkit/input/UserInput.h"

class QObject;

class CUserInputGUI : public CUserInput
{
public:
    CUserInputGUI();
    ~CUserInputGUI() override;

    bool Reset() { return false; }
    void SetParent(QObject* parent) { m_Parent = parent; }
    QObject* Parent() const { return m_Parent; }
    // Makes window the parent of every prompt dialog; null when the window goes away.
    static void SetUserInputParent(QObject* parent);

    std::optional<CSafeString> PickDirectory(sv const& caption, sv const& directory,
                                             sv const& settingName) override;
    custom_unique_ptr<std::optional<std::vector<CSafeString>>>
    PickMultipleFiles(sv const& caption, sv const& directory, sv const& filter, sv const& settingName) override;
    void CloseUserInput(bool close) override;
    void CloseDialogImpl(bool flag) override;

    CSafeString RichText(sv const& text, bool escape) override;
    CSafeString RichText(CFormatInfo const& format, sv const& text, bool escape) override;
    CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format) override;

    ZelPopupBase* MakeBooleanChoiceInput(EUIMode mode, std::uint32_t timeout, sv const& text, bool* returnValue,
                                         sv const& truePromptText, sv const& falsePromptText,
                                         gui::EAbortPromptState showAbortTestSuitePrompt,
                                         sv const& abortTestSuitePromptText) override;
    ZelPopupBase* MakeGetIntegerInput(EUIMode mode, std::uint32_t timeout, sv const& text, sv const& additionalText,
                                      std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue,
                                      std::uintptr_t max, std::uintptr_t min, sv const& acceptPromptText,
                                      sv const& rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                      sv const& abortTestSuitePromptText) override;
    ZelPopupBase* MakeSelectItemInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                      std::vector<CSafeString> const& items, std::int32_t* returnValue,
                                      sv const& acceptPromptText, sv const& rejectPromptText,
                                      gui::EAbortPromptState showAbortTestSuitePrompt,
                                      sv const& abortTestSuitePromptText) override;
    ZelPopupBase* MakeSelectMultipleItemsInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                               std::vector<CSafeString> const& items,
                                               std::vector<std::int32_t>** returnValues, sv const& acceptPromptText,
                                               sv const& rejectPromptText,
                                               gui::EAbortPromptState showAbortTestSuitePrompt,
                                               sv const& abortTestSuitePromptText) override;
    ZelPopupBase* MakeShowInfoInput(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose,
                                    sv const& closePromptText, EUIEmphasis emphasis,
                                    gui::EAbortPromptState showAbortTestSuitePrompt,
                                    sv const& abortTestSuitePromptText) override;

    // The abort button a dialog receives: Show or Hide, and its text.
    static std::pair<gui::EAbortPromptState, CSafeString> ResolveAbortButton(gui::EAbortPromptState state, EUIMode mode,
                                                                             sv const& text);

protected:
    std::optional<CSafeString> ShowSingleFilePicker(sv const& caption, sv const& directory, sv const& filter,
                                                    sv const& settingName) override;

private:
    QObject* m_Parent = nullptr;
};
