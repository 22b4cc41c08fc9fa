#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "conformkit/input/UserInput.h"

class CCommandLineMgr;
class CCmdLineStatusArea;
class QObject;
class QTimer;

// The prompt object of the command-line front end. The front end asks on the
// terminal in its own slots; this object keeps the console prompt's state, its
// time-out timer, the poll for keys that end a prompt and the status area.
class CUserInputCmdLine : public CUserInput
{
public:
    using ExitKeyFunction = std::function<std::optional<EUserInputState>()>;

    CUserInputCmdLine(CCommandLineMgr& commandLineMgr, CCmdLineStatusArea* statusArea);
    ~CUserInputCmdLine() override;

    // State: the setter and the polling getter share one recursive lock, because
    // the getter stores a polled state through the setter.
    void UserInputState(EUserInputState state) const;
    EUserInputState UserInputState() const override;
    EUserInputState UserInputStateCurrent() const;
    void ExitKeyFunc(ExitKeyFunction function);

    void Timer(QTimer* timer);
    QTimer* Timer() const;
    void NeedsCleanup(bool needsCleanup) { m_NeedsCleanup = needsCleanup; }
    bool NeedsCleanup() const { return m_NeedsCleanup; }
    CCmdLineStatusArea* StatusArea() { return m_StatusArea; }
    CCommandLineMgr& CommandLineMgr() { return m_CommandLineMgr; }

    void Lock() {}
    void Unlock() {}
    bool IsLocked() const { return false; }
    bool Reset() { return false; }

    void SetParent(QObject* parent) { m_Parent = parent; }
    QObject* Parent() const { return m_Parent; }
    static void SetUserInputParent(QObject* parent);

    std::optional<CSafeString> PickDirectory(sv const& caption, sv const& directory,
                                             sv const& settingName) override;
    custom_unique_ptr<std::optional<std::vector<CSafeString>>> PickMultipleFiles(sv const& caption,
                                                                                 sv const& directory,
                                                                                 sv const& filter,
                                                                                 sv const& settingName) override;
    void CloseUserInput(bool close) override;
    CSafeString RichText(sv const& text, bool escape) override;
    CSafeString RichText(CFormatInfo const& format, sv const& text, bool escape) override;
    CSafeString BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format) override;
    void CloseDialogImpl(bool close) override;
    void CloseAfterCall() override;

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

protected:
    std::optional<CSafeString> ShowSingleFilePicker(sv const& caption, sv const& directory, sv const& filter,
                                                    sv const& settingName) override;

private:
    CCommandLineMgr& m_CommandLineMgr;
    CCmdLineStatusArea* m_StatusArea;
    ExitKeyFunction m_ExitKeyFunc;
    QObject* m_Parent = nullptr;
    QTimer* m_Timer = nullptr;
    // Set on the main thread, read on the run thread after every call.
    std::atomic<bool> m_NeedsCleanup{false};

    // One console prompt at a time in the process, whatever the instance.
    static std::atomic<EUserInputState> m_sConsoleState;
    static std::recursive_mutex m_sConsoleMutex;
};
