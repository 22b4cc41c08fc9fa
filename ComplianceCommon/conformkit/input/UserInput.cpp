#include "conformkit/input/UserInput.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "conformkit/input/PromptObserver.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FileCopy.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/UserAbort.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/input/UIUpdate.h"

namespace
{
constexpr ELogLevel kPromptLevel = Detailed;
constexpr ELogLevel kDiagnosticLevel = Diagnostic;
constexpr const char* kVifFilter = "Vendor Info Files (*.xml)";
constexpr const char* kVifSetting = "vif";

constexpr std::array<const char*, 7> kStateNames{"Initial",
                                                 "Active",
                                                 "Closed User Accepted",
                                                 "Closed User Rejected",
                                                 "Timed Out",
                                                 "Closed In Software",
                                                 "Creation Failed"};

bool OnMainThread()
{
    return std::this_thread::get_id() == CUserInput::MainThread();
}

// Prompt signals are connected as blocking queued connections, which would wait
// for ever when emitted on the main thread itself. So the main thread emits from a
// short-lived helper thread and serves the delivery in a local event loop; it
// never needs a free thread of the global pool.
template <typename Raise>
void EmitFromHelperThread(Raise& raise)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        raise();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            raise();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::atomic<CPromptObserver*> g_PromptObserver{nullptr};

// What the prompt observer needs of one prompt: the question (made only when an
// observer is set), where an answer goes and where the person's is read.
struct PromptAnswerPlace {
    std::function<CPromptQuestion()> question;
    std::function<void(const CPromptAnswer&)> give;
    std::function<void(CPromptAnswer&)> read;
};

// The one place every prompt passes. Without an observer it does nothing. With
// one, the observer hears of the prompt when it is raised and when it closes,
// and an answer it gives takes the person's place: it is written where the
// person's would go, the state cell (for the prompts that have one) records how
// the prompt ended, and an abort request stops the run at its next flush.
class ObservedPrompt
{
public:
    ObservedPrompt(const PromptAnswerPlace& place, std::atomic<EUserInputState>* stateCell, bool modal)
        : m_Observer(g_PromptObserver.load(std::memory_order_acquire)), m_Place(place), m_StateCell(stateCell)
    {
        if (!m_Observer)
            return;
        m_Question = place.question();
        m_Question.modal = modal;
    }

    // True when the observer answered; its answer has been written then.
    bool AnsweredByObserver()
    {
        if (!m_Observer)
            return false;
        m_Given = m_Observer->PromptRaised(m_Question);
        if (!m_Given)
            return false;
        m_Place.give(*m_Given);
        if (m_StateCell)
            *m_StateCell = m_Given->state;
        if (m_Given->abortSuite)
            ZelUserAbort::RequestUserAbort();
        return true;
    }

    // Tells the observer how the prompt closed.
    void Closed()
    {
        if (!m_Observer)
            return;
        if (m_Given) {
            m_Observer->PromptClosed(m_Question, *m_Given, true);
            return;
        }
        CPromptAnswer answer;
        // The cell itself: the console's state query would poll the terminal for a key.
        if (m_StateCell)
            answer.state = m_StateCell->load();
        m_Place.read(answer);
        // The pickers have no cell: picking something is accepting it.
        if (!m_StateCell)
            answer.state = answer.files.empty() ? EUserInputState::ClosedUserRejected
                                                : EUserInputState::ClosedUserAccepted;
        m_Observer->PromptClosed(m_Question, answer, false);
    }

private:
    CPromptObserver* const m_Observer;
    const PromptAnswerPlace& m_Place;
    std::atomic<EUserInputState>* const m_StateCell;
    CPromptQuestion m_Question;
    std::optional<CPromptAnswer> m_Given;
};

CPromptQuestion Question(EPromptKind kind, sv_wrapper const& text)
{
    CPromptQuestion question;
    question.kind = kind;
    question.text = text.str();
    return question;
}

bool Accepted(const CPromptAnswer& answer)
{
    return answer.state == EUserInputState::ClosedUserAccepted;
}

// The observer's multiple choice, kept as the front ends keep theirs: the list
// stays, its contents change with the next answer.
std::vector<std::int32_t>& ObserverSelection()
{
    static std::vector<std::int32_t> selection;
    return selection;
}

std::vector<std::string> Texts(const std::vector<CSafeString>& items)
{
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const CSafeString& item : items)
        texts.push_back(item.std_string());
    return texts;
}

// Raises one prompt on the main thread and waits for it as its mode says.
template <typename Raise>
void CallUserInput(const CUserInput& prompt, std::atomic<EUserInputState>* stateCell, EUIMode mode,
                   const PromptAnswerPlace& place, Raise raise)
{
    if (!prompt.IsInputEnabled())
        return;
    const bool stateExists = CAppState::AppStateSet();
    const bool offMainThread = stateExists && !OnMainThread();
    const EUIMode effective = offMainThread ? mode : EUIMode::Modal;
    const bool modal = effective == EUIMode::Modal;

    FlushOutput(modal);
    // The caller reads the outcome of this prompt only, never an earlier one.
    prompt.ClearUserInputState();
    ObservedPrompt observed(place, stateCell, modal);
    if (observed.AnsweredByObserver()) {
        // Nobody is shown the prompt.
    } else if (offMainThread) {
        // The blocking queued connection carries the prompt to the main thread.
        raise(effective);
    } else {
        auto raiseModal = [&raise] { raise(EUIMode::Modal); };
        EmitFromHelperThread(raiseModal);
    }
    if (modal)
        CAppState::UserInput()->CloseDialogImpl(false);
    observed.Closed();
    if (modal)
        FlushOutput(true);
}

void LogPrompt(const char* format, sv_wrapper const& text)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, kPromptLevel, format, CSafeString(text));
}

bool DebugMode()
{
    return CAppState::TestSuiteMode() == TestSuiteModeDebug;
}

// A VIF picker: the observer's answer, else the person's pick.
template <typename Chosen, typename Pick>
void PickObserved(const PromptAnswerPlace& place, Chosen& chosen, Pick pick)
{
    ObservedPrompt observed(place, nullptr, true);
    if (!observed.AnsweredByObserver())
        chosen = pick();
    observed.Closed();
}

CPromptQuestion SingleFileQuestion(EPromptKind kind, sv_wrapper const& caption, sv_wrapper const& filter)
{
    CPromptQuestion question = Question(kind, caption);
    question.additionalText = filter.str();
    return question;
}

// A picker of one file: the observer's pick, else the person's.
template <typename Pick>
void PickOneObserved(const CPromptQuestion& question, std::optional<CSafeString>& chosen, Pick pick)
{
    const PromptAnswerPlace place{[&] { return question; },
                                  [&](const CPromptAnswer& answer) {
                                      if (!answer.files.empty())
                                          chosen = CSafeString(answer.files.front());
                                  },
                                  [&](CPromptAnswer& answer) {
                                      if (chosen && !chosen->empty())
                                          answer.files = {chosen->std_string()};
                                  }};
    PickObserved(place, chosen, pick);
}

sv_wrapper SettingOrVif(sv_wrapper const& settingName)
{
    return settingName.size() == 0 ? sv_wrapper(kVifSetting) : settingName;
}
} // namespace

CQtSignaler& CUserInput::Signaler()
{
    CQtSignaler* signaler = CAppState::QtSignaler();
    if (!signaler)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "INTERNAL ERROR: %s", "prompt signal object is not initialized.");
    return *signaler;
}

EUserInputState CUserInput::UserInputState() const
{
    return m_State ? m_State->load() : EUserInputState::Initial;
}

void CUserInput::ClearUserInputState() const
{
    if (m_State)
        *m_State = EUserInputState::Initial;
}

void CUserInput::BooleanChoice(EUIMode mode, std::uint32_t timeout, sv const& text, bool* returnValue,
                               sv const& truePromptText, sv const& falsePromptText,
                               gui::EAbortPromptState showAbortTestSuitePrompt,
                               sv const& abortTestSuitePromptText) const
{
    LogPrompt("Boolean choice: %s", text);
    if (!returnValue)
        return;
    const CSafeString question(text), yes(truePromptText), no(falsePromptText), abort(abortTestSuitePromptText);
    const PromptAnswerPlace place{[&] { return Question(EPromptKind::BooleanChoice, text); },
                                  [&](const CPromptAnswer& answer) { *returnValue = answer.choice; },
                                  [&](CPromptAnswer& answer) { answer.choice = *returnValue; }};
    CallUserInput(*this, m_State, mode, place, [&](EUIMode effective) {
        emit Signaler().BooleanChoice(effective, timeout, sv_wrapper(question), returnValue, sv_wrapper(yes),
                                      sv_wrapper(no), showAbortTestSuitePrompt, sv_wrapper(abort));
    });
}

void CUserInput::GetInteger(EUIMode mode, std::uint32_t timeout, sv const& text, sv const& additionalText,
                            std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue, std::uintptr_t max,
                            std::uintptr_t min, sv const& acceptPromptText, sv const& rejectPromptText,
                            gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const
{
    LogPrompt("Return integer: %s", text);
    if (additionalText.size() != 0)
        LogPrompt("   %s", additionalText);
    if (!returnValue)
        return;
    const CSafeString question(text), more(additionalText), accept(acceptPromptText), reject(rejectPromptText),
        abort(abortTestSuitePromptText);
    const PromptAnswerPlace place{[&] {
                                      CPromptQuestion asked = Question(EPromptKind::GetInteger, text);
                                      asked.additionalText = additionalText.str();
                                      asked.min = min;
                                      asked.max = max;
                                      if (setInitialValue)
                                          asked.initial = *returnValue;
                                      return asked;
                                  },
                                  [&](const CPromptAnswer& answer) {
                                      if (Accepted(answer) && answer.integer)
                                          *returnValue = static_cast<std::uintptr_t>(*answer.integer);
                                  },
                                  [&](CPromptAnswer& answer) {
                                      if (Accepted(answer))
                                          answer.integer = *returnValue;
                                  }};
    CallUserInput(*this, m_State, mode, place, [&](EUIMode effective) {
        emit Signaler().GetInteger(effective, timeout, sv_wrapper(question), sv_wrapper(more), returnValue, base,
                                   setInitialValue, max, min, sv_wrapper(accept), sv_wrapper(reject),
                                   showAbortTestSuitePrompt, sv_wrapper(abort));
    });
}

void CUserInput::SelectItem(EUIMode mode, std::uint32_t timeout, sv const& text, std::vector<CSafeString> const& items,
                            std::int32_t* returnValue, sv const& acceptPromptText, sv const& rejectPromptText,
                            gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const
{
    LogPrompt("Select item from list: %s", text);
    if (!returnValue)
        return;
    const CSafeString question(text), accept(acceptPromptText), reject(rejectPromptText),
        abort(abortTestSuitePromptText);
    const std::vector<CSafeString> choices(items);
    const PromptAnswerPlace place{[&] {
                                      CPromptQuestion asked = Question(EPromptKind::SelectItem, text);
                                      asked.items = Texts(choices);
                                      return asked;
                                  },
                                  [&](const CPromptAnswer& answer) {
                                      if (Accepted(answer) && !answer.items.empty())
                                          *returnValue = answer.items.front();
                                  },
                                  [&](CPromptAnswer& answer) {
                                      if (Accepted(answer))
                                          answer.items = {*returnValue};
                                  }};
    CallUserInput(*this, m_State, mode, place, [&](EUIMode effective) {
        emit Signaler().SelectItem(effective, timeout, sv_wrapper(question), choices, returnValue, sv_wrapper(accept),
                                   sv_wrapper(reject), showAbortTestSuitePrompt, sv_wrapper(abort));
    });
}

void CUserInput::SelectMultipleItems(EUIMode mode, std::uint32_t timeout, sv const& text,
                                     std::vector<CSafeString> const& items, std::vector<std::int32_t>** returnValues,
                                     sv const& acceptPromptText, sv const& rejectPromptText,
                                     gui::EAbortPromptState showAbortTestSuitePrompt,
                                     sv const& abortTestSuitePromptText) const
{
    LogPrompt("Select multiple items: %s", text);
    if (!returnValues)
        return;
    const CSafeString question(text), accept(acceptPromptText), reject(rejectPromptText),
        abort(abortTestSuitePromptText);
    const std::vector<CSafeString> choices(items);
    const PromptAnswerPlace place{[&] {
                                      CPromptQuestion asked = Question(EPromptKind::SelectMultipleItems, text);
                                      asked.items = Texts(choices);
                                      return asked;
                                  },
                                  [&](const CPromptAnswer& answer) {
                                      if (!Accepted(answer))
                                          return;
                                      ObserverSelection() = answer.items;
                                      *returnValues = &ObserverSelection();
                                  },
                                  [&](CPromptAnswer& answer) {
                                      if (Accepted(answer) && *returnValues)
                                          answer.items = **returnValues;
                                  }};
    CallUserInput(*this, m_State, mode, place, [&](EUIMode effective) {
        emit Signaler().SelectMultipleItems(effective, timeout, sv_wrapper(question), choices, returnValues,
                                            sv_wrapper(accept), sv_wrapper(reject), showAbortTestSuitePrompt,
                                            sv_wrapper(abort));
    });
}

void CUserInput::ShowInfo(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose,
                          sv const& closePromptText, EUIEmphasis emphasis,
                          gui::EAbortPromptState showAbortTestSuitePrompt, sv const& abortTestSuitePromptText) const
{
    LogPrompt("Show info to user: %s", text);
    if (mode == EUIMode::Modal)
        FlushOutput(true);
    CAppState::Log()->Write(TEST_STATUS_PASS, kDiagnosticLevel, "In %s: text=%s.", "ShowInfo", CSafeString(text));
    const CSafeString message(text), close(closePromptText), abort(abortTestSuitePromptText);
    const PromptAnswerPlace place{[&] { return Question(EPromptKind::ShowInfo, text); },
                                  [](const CPromptAnswer&) {}, [](CPromptAnswer&) {}};
    CallUserInput(*this, m_State, mode, place, [&](EUIMode effective) {
        emit Signaler().ShowInfo(effective, timeout, sv_wrapper(message), canClose, sv_wrapper(close), emphasis,
                                 showAbortTestSuitePrompt, sv_wrapper(abort));
    });
}

void CUserInput::DebugBooleanChoice(EUIMode mode, std::uint32_t timeout, sv const& text, bool* returnValue,
                                    sv const& truePromptText, sv const& falsePromptText,
                                    gui::EAbortPromptState showAbortTestSuitePrompt,
                                    sv const& abortTestSuitePromptText) const
{
    if (DebugMode())
        BooleanChoice(mode, timeout, text, returnValue, truePromptText, falsePromptText, showAbortTestSuitePrompt,
                      abortTestSuitePromptText);
}

void CUserInput::DebugGetInteger(EUIMode mode, std::uint32_t timeout, sv const& text, sv const& additionalText,
                                 std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue,
                                 std::uintptr_t max, std::uintptr_t min, sv const& acceptPromptText,
                                 sv const& rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                 sv const& abortTestSuitePromptText) const
{
    if (!returnValue)
        return;
    if (DebugMode()) {
        GetInteger(mode, timeout, text, additionalText, returnValue, base, setInitialValue, max, min,
                   acceptPromptText, rejectPromptText, showAbortTestSuitePrompt, abortTestSuitePromptText);
        return;
    }
    // Outside debug mode nothing is asked; a default outside the range is a fault of the test.
    const std::uintptr_t value = *returnValue;
    if (value >= min && value <= max)
        return;
    const unsigned long long low = min, high = max, given = value;
    const std::string range =
        base == ENumericBase::Hexadecimal
            ? std::string(CFormattedString("MIN: 0x%llX, MAX: 0x%llX, input value: 0x%llX", low, high, given).Text())
            : std::string(CFormattedString("MIN: %llu, MAX: %llu, input value: %llu", low, high, given).Text());
    const char* why = nullptr;
    if (value > max) {
        *returnValue = max;
        why = "The input value for a debug-mode only dialog is greater than the maximum allowed value.  "
              "The input value is set to the max value:\n    %s.";
    } else {
        *returnValue = min;
        why = "The input value for a debug-mode only dialog is smaller than the minimum allowed value.  "
              "The input value is set to the min value:\n    %s.";
    }
    const std::string message(CFormattedString(why, range).Text());
    DoThrow<ZelRunTimeException>(
        TEST_STATUS_ABORT, "%s\n\nThis is almost certainly an error in the test.  Contact the test developer for more information.",
        message);
}

void CUserInput::DebugSelectItem(EUIMode mode, std::uint32_t timeout, sv const& text,
                                 std::vector<CSafeString> const& items, std::int32_t* returnValue,
                                 sv const& acceptPromptText, sv const& rejectPromptText,
                                 gui::EAbortPromptState showAbortTestSuitePrompt,
                                 sv const& abortTestSuitePromptText) const
{
    if (DebugMode())
        SelectItem(mode, timeout, text, items, returnValue, acceptPromptText, rejectPromptText,
                   showAbortTestSuitePrompt, abortTestSuitePromptText);
}

void CUserInput::DebugSelectMultipleItems(EUIMode mode, std::uint32_t timeout, sv const& text,
                                          std::vector<CSafeString> const& items,
                                          std::vector<std::int32_t>** returnValues, sv const& acceptPromptText,
                                          sv const& rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                          sv const& abortTestSuitePromptText) const
{
    if (DebugMode())
        SelectMultipleItems(mode, timeout, text, items, returnValues, acceptPromptText, rejectPromptText,
                            showAbortTestSuitePrompt, abortTestSuitePromptText);
}

void CUserInput::DebugShowInfo(EUIMode mode, std::uint32_t timeout, sv const& text, bool canClose,
                               sv const& closePromptText, EUIEmphasis emphasis,
                               gui::EAbortPromptState showAbortTestSuitePrompt,
                               sv const& abortTestSuitePromptText) const
{
    if (DebugMode())
        ShowInfo(mode, timeout, text, canClose, closePromptText, emphasis, showAbortTestSuitePrompt,
                 abortTestSuitePromptText);
}

bool CUserInput::ClosedByUser() const
{
    const EUserInputState state = UserInputState();
    return state == EUserInputState::ClosedUserAccepted || state == EUserInputState::ClosedUserRejected;
}

bool CUserInput::ClosedEarly() const
{
    const EUserInputState state = UserInputState();
    return state == EUserInputState::ClosedUserAccepted || state == EUserInputState::ClosedUserRejected ||
           state == EUserInputState::TimedOut;
}

bool CUserInput::ReturnedDebugResult() const
{
    return DebugMode() ? ReturnedResult() : true;
}

CSafeString CUserInput::UserInputStateString(EUserInputState state)
{
    const auto index = static_cast<std::size_t>(state);
    if (index < kStateNames.size())
        return CSafeString(kStateNames[index]);
    return CSafeString(CFormattedString("Unknown (%d)", static_cast<int>(state)).Text());
}

CSafeString CUserInput::UserInputStateString() const
{
    return UserInputStateString(UserInputState());
}

std::optional<CSafeString> CUserInput::PickSingleFile(sv const& caption, sv const& directory, sv const& filter,
                                                      sv const& settingName)
{
    std::optional<CSafeString> chosen;
    PickOneObserved(SingleFileQuestion(EPromptKind::PickFile, caption, filter), chosen,
                    [&] { return ShowSingleFilePicker(caption, directory, filter, settingName); });
    return chosen;
}

std::optional<CSafeString> CUserInput::PickSingleVIF(sv const& caption, sv const& directory, sv const& settingName)
{
    std::optional<CSafeString> chosen;
    PickOneObserved(SingleFileQuestion(EPromptKind::PickVIF, caption, kVifFilter), chosen,
                    [&] { return ShowSingleFilePicker(caption, directory, kVifFilter, SettingOrVif(settingName)); });
    return chosen;
}

custom_unique_ptr<std::optional<std::vector<CSafeString>>>
CUserInput::PickMultipleVIFs(sv const& caption, sv const& directory, sv const& settingName)
{
    using Paths = std::optional<std::vector<CSafeString>>;
    custom_unique_ptr<Paths> chosen;
    const PromptAnswerPlace place{[&] { return Question(EPromptKind::PickVIFs, caption); },
                                  [&](const CPromptAnswer& answer) {
                                      auto paths = std::make_unique<Paths>(std::vector<CSafeString>{});
                                      for (const std::string& file : answer.files)
                                          (*paths)->push_back(CSafeString(file));
                                      chosen = custom_unique_ptr<Paths>(paths.release(), CustomDelete<Paths>);
                                  },
                                  [&](CPromptAnswer& answer) {
                                      if (chosen && chosen->has_value())
                                          for (const CSafeString& path : **chosen)
                                              answer.files.push_back(path.std_string());
                                  }};
    PickObserved(place, chosen,
                 [&] { return PickMultipleFiles(caption, directory, kVifFilter, SettingOrVif(settingName)); });
    return chosen;
}

std::optional<CSafeString> CUserInput::SelectAndLogVIF(sv const& caption, sv const& directory,
                                                       sv const& settingName)
{
    const std::optional<CSafeString> chosen = PickSingleVIF(caption, directory, settingName);
    CTestSuiteLog* report = CAppState::TestSuiteLog();
    if (!chosen || chosen->empty() || !report)
        return CSafeString();
    const std::optional<CSafeString> copy = report->CopyToLogDir(sv_wrapper(*chosen), ECopyFailType(1));
    if (!copy)
        return CSafeString();
    report->VifFileName(sv_wrapper(*copy));
    return copy;
}

CPromptObserver* InstallPromptObserver(CPromptObserver* observer)
{
    return g_PromptObserver.exchange(observer, std::memory_order_acq_rel);
}
