#pragma once

#include "groundwork/CustomUniquePtr.h"
#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>


// The one object through which prompts, pickers, the abort request and
// result notices travel from any thread to the front end's main thread.
// Answers come back through the pointer arguments and the results; the
// front end connects the prompt and picker signals blocking-queued, so the
// emitting thread continues only after the handler has written the answer.
class CQtSignaler : public QObject
{
    Q_OBJECT

public:
    CQtSignaler();
    ~CQtSignaler() override;

    // The refresh handshake: the waiting thread clears the flag before it
    // asks for a refresh, so a RefreshDone that comes before it waits still
    // counts.
    void RefreshInit();
    void SetRefreshCompleted();
    bool RefreshCompleted() const;

signals:
    void RefreshDone();
    bool AbortTestSuite(bool rejectOpenPrompt);
    void BooleanChoice(EUIMode uiType, std::uint32_t timeout, sv_wrapper const& text, bool* returnValue,
                       sv_wrapper const& truePromptText, sv_wrapper const& falsePromptText,
                       gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);
    void GetInteger(EUIMode mode, std::uint32_t timeout, sv_wrapper const& text, sv_wrapper const& additionalText,
                    std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue, std::uintptr_t max,
                    std::uintptr_t min, sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                    gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);
    void SelectItem(EUIMode mode, std::uint32_t timeout, sv_wrapper const& text, std::vector<CSafeString> const& items,
                    std::int32_t* returnValue, sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                    gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);
    void SelectMultipleItems(EUIMode mode, std::uint32_t timeout, sv_wrapper const& text,
                             std::vector<CSafeString> const& items, std::vector<std::int32_t>** returnValues,
                             sv_wrapper const& acceptPromptText, sv_wrapper const& rejectPromptText,
                             gui::EAbortPromptState showAbortTestSuitePrompt,
                             sv_wrapper const& abortTestSuitePromptText);
    void ShowInfo(EUIMode mode, std::uint32_t timeout, sv_wrapper const& text, bool canClose,
                  sv_wrapper const& closePromptText, EUIEmphasis emphasis,
                  gui::EAbortPromptState showAbortTestSuitePrompt, sv_wrapper const& abortTestSuitePromptText);
    // Arguments: caption, starting folder, file-name filter, and the setting
    // that answers where the operator cannot be asked.
    std::optional<CSafeString> PickSingleFile(sv_wrapper const&, sv_wrapper const&, sv_wrapper const&,
                                              sv_wrapper const&);
    // Arguments: caption, starting folder, answering setting.
    std::optional<CSafeString> PickDirectory(sv_wrapper const&, sv_wrapper const&, sv_wrapper const&);
    custom_unique_ptr<std::optional<std::vector<CSafeString>>> PickMultipleFiles(sv_wrapper const&,
                                                                                sv_wrapper const&,
                                                                                sv_wrapper const&,
                                                                                sv_wrapper const&);
    // True also ends the run that waits on the prompt.
    void CloseUserInput(bool endRun = false);
    void UpdateResults();

private:
    std::atomic<bool> m_RefreshCompleted{false};
};
