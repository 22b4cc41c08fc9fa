#pragma once
// CUserInput: the one interface through which the system asks the operator something. A
// prompt is carried out on the main thread; a caller on another thread waits for it.
//
// Prompt signals of CQtSignaler are emitted from a thread other than the main thread, so
// front ends connect them as Qt::BlockingQueuedConnection does (the window with calls it can
// give up once its display is gone), the emitter waiting for the answer: a prompt asked on the run
// thread is emitted there, one asked on the main thread is emitted by a short-lived helper
// thread while the main thread serves the delivery. Neither needs the global thread pool.
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "groundwork/CustomUniquePtr.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"
#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

class CQtSignaler;
class ZelPopupBase;

// The time-out of a prompt that waits until it is answered.
inline constexpr std::uint32_t kPromptNoTimeout = 0xFFFFFFFFu;

class CUserInput
{
public:
    using sv = basic_sv_wrapper<char>;

    CUserInput() = default;
    virtual ~CUserInput() = default;
    CUserInput(CUserInput const&) = delete;
    CUserInput& operator=(CUserInput const&) = delete;

    // Pickers; `settingName` names the run-time setting the console answers from. The prompt
    // observer hears of the single-file picker and may pick in the person's place.
    std::optional<CSafeString> PickSingleFile(sv const& caption, sv const& directory, sv const& filter,
                                              sv const& settingName);
    virtual std::optional<CSafeString> PickDirectory(sv const& caption, sv const& directory,
                                                     sv const& settingName) = 0;
    virtual custom_unique_ptr<std::optional<std::vector<CSafeString>>>
    PickMultipleFiles(sv const& caption, sv const& directory, sv const& filter, sv const& settingName) = 0;
    // Closes an open prompt from code.
    virtual void CloseUserInput(bool close) = 0;

    // The rich-text form of a text for the current user interface.
    virtual CSafeString RichText(sv const& text, bool convert) = 0;
    virtual CSafeString RichText(CFormatInfo const& format, sv const& text, bool convert) = 0;
    virtual CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format) = 0;

    // The outcome of the current or last prompt.
    virtual EUserInputState UserInputState() const;
    // Asks the front end to close (release) the prompt that is open.
    virtual void CloseDialogImpl(bool flag) = 0;
    // The close after every function call of a run; a front end may skip one that has no effect.
    virtual void CloseAfterCall() { CloseDialogImpl(false); }

    // Dialog building for the front end's slots; null when the implementation has none.
    virtual ZelPopupBase* MakeBooleanChoiceInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                 bool* returnValue, sv const& truePromptText,
                                                 sv const& falsePromptText,
                                                 gui::EAbortPromptState showAbortTestSuitePrompt,
                                                 sv const& abortTestSuitePromptText) = 0;
    virtual ZelPopupBase* MakeGetIntegerInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                              sv const& additionalText, std::uintptr_t* returnValue,
                                              ENumericBase base, bool setInitialValue, std::uintptr_t max,
                                              std::uintptr_t min, sv const& acceptPromptText,
                                              sv const& rejectPromptText,
                                              gui::EAbortPromptState showAbortTestSuitePrompt,
                                              sv const& abortTestSuitePromptText) = 0;
    virtual ZelPopupBase* MakeSelectItemInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                              std::vector<CSafeString> const& items, std::int32_t* returnValue,
                                              sv const& acceptPromptText, sv const& rejectPromptText,
                                              gui::EAbortPromptState showAbortTestSuitePrompt,
                                              sv const& abortTestSuitePromptText) = 0;
    virtual ZelPopupBase* MakeSelectMultipleItemsInput(EUIMode mode, std::uint32_t timeout, sv const& text,
                                                       std::vector<CSafeString> const& items,
                                                       std::vector<std::int32_t>** returnValues,
                                                       sv const& acceptPromptText, sv const& rejectPromptText,
                                                       gui::EAbortPromptState showAbortTestSuitePrompt,
                                                       sv const& abortTestSuitePromptText) = 0;
    virtual ZelPopupBase* MakeShowInfoInput(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose,
                                            sv const& closePromptText, EUIEmphasis emphasis,
                                            gui::EAbortPromptState showAbortTestSuitePrompt,
                                            sv const& abortTestSuitePromptText) = 0;

    // Input switch: while off, prompts are only logged.
    void EnableInput() { m_InputEnabled = true; }
    void DisableInput() { m_InputEnabled = false; }
    bool IsInputEnabled() const { return m_InputEnabled; }

    static void MainThread(std::thread::id id) { m_MainThreadId = id; }
    static std::thread::id MainThread() { return m_MainThreadId; }

    // Prompts; the answer comes back through the pointer and the state.
    void BooleanChoice(EUIMode mode, std::uint32_t timeout, sv const& text, bool* returnValue,
                       sv const& truePromptText, sv const& falsePromptText,
                       gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const;
    void GetInteger(EUIMode mode, std::uint32_t timeout, sv const& text, sv const& additionalText,
                    std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue, std::uintptr_t max,
                    std::uintptr_t min, sv const& acceptPromptText, sv const& rejectPromptText,
                    gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const;
    void SelectItem(EUIMode mode, std::uint32_t timeout, sv const& text, std::vector<CSafeString> const& items,
                    std::int32_t* returnValue, sv const& acceptPromptText, sv const& rejectPromptText,
                    gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const;
    void SelectMultipleItems(EUIMode mode, std::uint32_t timeout, sv const& text,
                             std::vector<CSafeString> const& items, std::vector<std::int32_t>** returnValues,
                             sv const& acceptPromptText, sv const& rejectPromptText,
                             gui::EAbortPromptState showAbortTestSuitePrompt,
                             sv const& abortTestSuitePromptText) const;
    void ShowInfo(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose, sv const& closePromptText,
                  EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                  sv const& abortTestSuitePromptText) const;

    // Debug-mode prompts: they ask only while the test-suite mode is debug.
    void DebugBooleanChoice(EUIMode mode, std::uint32_t timeout, sv const& text, bool* returnValue,
                            sv const& truePromptText, sv const& falsePromptText,
                            gui::EAbortPromptState showAbortTestSuitePrompt,
                            sv const& abortTestSuitePromptText) const;
    // Outside debug mode it checks the test's default against the range instead.
    void DebugGetInteger(EUIMode mode, std::uint32_t timeout, sv const& text, sv const& additionalText,
                         std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue, std::uintptr_t max,
                         std::uintptr_t min, sv const& acceptPromptText, sv const& rejectPromptText,
                         gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const;
    void DebugSelectItem(EUIMode mode, std::uint32_t timeout, sv const& text, std::vector<CSafeString> const& items,
                         std::int32_t* returnValue, sv const& acceptPromptText, sv const& rejectPromptText,
                         gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const;
    void DebugSelectMultipleItems(EUIMode mode, std::uint32_t timeout, sv const& text,
                                  std::vector<CSafeString> const& items, std::vector<std::int32_t>** returnValues,
                                  sv const& acceptPromptText, sv const& rejectPromptText,
                                  gui::EAbortPromptState showAbortTestSuitePrompt,
                                  sv const& abortTestSuitePromptText) const;
    void DebugShowInfo(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose, sv const& closePromptText,
                       EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                       sv const& abortTestSuitePromptText) const;

    // State queries, all through the virtual UserInputState().
    bool Active() const { return Is(EUserInputState::Active); }
    bool ReturnedResult() const { return Is(EUserInputState::ClosedUserAccepted); }
    bool UserCancelled() const { return Is(EUserInputState::ClosedUserRejected); }
    bool TimedOut() const { return Is(EUserInputState::TimedOut); }
    bool ClosedInSoftware() const { return Is(EUserInputState::ClosedInSoftware); }
    bool CreationFailed() const { return Is(EUserInputState::CreationFailed); }
    bool ClosedByUser() const;
    bool ClosedEarly() const;
    bool ReturnedDebugResult() const;
    void ClearUserInputState() const;
    static CSafeString UserInputStateString(EUserInputState state);
    CSafeString UserInputStateString() const;

    // VIF pickers: the VIF filter, and "vif" for an empty setting name.
    std::optional<CSafeString> PickSingleVIF(sv const& caption, sv const& directory, sv const& settingName);
    custom_unique_ptr<std::optional<std::vector<CSafeString>>> PickMultipleVIFs(sv const& caption,
                                                                                sv const& directory,
                                                                                sv const& settingName);
    // The path of the chosen VIF's copy beside the report, or an empty text.
    std::optional<CSafeString> SelectAndLogVIF(sv const& caption, sv const& directory, sv const& settingName);

    // The main thread's identity; none until a front end records it.
    inline static std::atomic<std::thread::id> m_MainThreadId{};

protected:
    // The front end's single-file picker, shown to the person.
    virtual std::optional<CSafeString> ShowSingleFilePicker(sv const& caption, sv const& directory,
                                                            sv const& filter, sv const& settingName) = 0;
    // The prompt signal object of the application state; throws when there is none.
    static CQtSignaler& Signaler();
    bool Is(EUserInputState state) const { return UserInputState() == state; }

    std::atomic<bool> m_InputEnabled{true};
    // The process-wide cell of the front end's prompt state; not owned.
    std::atomic<EUserInputState>* m_State = nullptr;
};
