// Prompt hosting: the static slots that turn the prompt signals into dialogs of the window, one
// at a time, and the file and folder pickers.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "conformkit/startup/CoreApplication.h"
#include "groundwork/FormattedString.h"
#include "promptkit/GetIntegerPopup.h"
#include "conformkit/log/Logger.h"
#include "promptkit/PopupBase.h"
#include "groundwork/QtText.h"
#include "groundwork/ProgramEnd.h"
#include "conformkit/log/TextHelpers.h"
#include "groundwork/UIHelperBase.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInput.h"
#include "benchview/ZelApp.h"
#include "benchview/ZelAppForm.h"

namespace {

constexpr std::uintptr_t kNoMaximum = ~std::uintptr_t{0};

QWidget* PickerParent()
{
    return CAppState::MainWindow();
}

CSafeString NormalisedPath(QString const& path)
{
    if (path.isEmpty())
        return CSafeString("");
    return ToSafeString(QDir::toNativeSeparators(QDir::cleanPath(path)));
}

void SetRunButtonEnabled(bool enabled)
{
    if (ZelApp* window = CAppState::MainWindow())
        window->findChild<QPushButton*>(QStringLiteral("runButton"))->setEnabled(enabled);
}

} // namespace

// The additional text of an integer prompt with its valid range in blue.
CSafeString IntegerPromptText(sv_wrapper const& additionalText, ENumericBase base, std::uintptr_t max,
                              std::uintptr_t min)
{
    CSafeString text(additionalText.is_valid() ? CSafeString(additionalText) : CSafeString(""));
    if (min == 0 && max == kNoMaximum)
        return text;
    if (!text.empty())
        text += " ";
    auto const number = [base](std::uintptr_t value) {
        return base == ENumericBase::Hexadecimal
                   ? CSafeString(CFormattedString("0x%llX", static_cast<unsigned long long>(value)).Text())
                   : CSafeString(CFormattedString("%llu", static_cast<unsigned long long>(value)).Text());
    };
    CSafeString sentence;
    if (min != 0 && max != kNoMaximum)
        sentence = CFormattedString("(valid range: %s - %s)", number(min), number(max)).Text();
    else if (min != 0)
        sentence = CFormattedString("(minimum: %s)", number(min)).Text();
    else
        sentence = CFormattedString("(maximum: %s)", number(max)).Text();
    CFormatInfo blue;
    blue.m_Color = ZelColor{0, 0, 255, 255};
    text += RichText(blue, sentence, true);
    return RichText(text, false);
}

void ZelApp::CreateBooleanChoicePopup(EUIMode mode, std::uint32_t timeout, sv text, bool* returnValue,
                                      sv truePromptText, sv falsePromptText,
                                      gui::EAbortPromptState showAbortTestSuitePrompt, sv abortTestSuitePromptText)
{
    OpenPopup(CAppState::UserInput()->MakeBooleanChoiceInput(mode, timeout, text, returnValue, truePromptText,
                                                            falsePromptText, showAbortTestSuitePrompt,
                                                            abortTestSuitePromptText));
}

void ZelApp::CreateGetIntegerPopup(EUIMode mode, std::uint32_t timeout, sv text, sv additionalText,
                                   std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue,
                                   std::uintptr_t max, std::uintptr_t min, sv acceptPromptText, sv rejectPromptText,
                                   gui::EAbortPromptState showAbortTestSuitePrompt, sv abortTestSuitePromptText)
{
    CSafeString const fullText = IntegerPromptText(additionalText, base, max, min);
    ZelPopupBase* popup = CAppState::UserInput()->MakeGetIntegerInput(
        mode, timeout, text, fullText, returnValue, base, setInitialValue, max, min, acceptPromptText,
        rejectPromptText, showAbortTestSuitePrompt, abortTestSuitePromptText);
    if (auto* integer = dynamic_cast<ZelGetIntegerPopup*>(popup)) {
        integer->TextInputWidget()->setFocusPolicy(Qt::StrongFocus);
        integer->TextInputWidget()->setFocus(Qt::OtherFocusReason);
    }
    OpenPopup(popup);
}

void ZelApp::CreateSelectItemPopup(EUIMode mode, std::uint32_t timeout, sv text, std::vector<CSafeString> items,
                                   std::int32_t* returnValue, sv acceptPromptText, sv rejectPromptText,
                                   gui::EAbortPromptState showAbortTestSuitePrompt, sv abortTestSuitePromptText)
{
    OpenPopup(CAppState::UserInput()->MakeSelectItemInput(mode, timeout, text, items, returnValue, acceptPromptText,
                                                         rejectPromptText, showAbortTestSuitePrompt,
                                                         abortTestSuitePromptText));
}

void ZelApp::CreateSelectMultipleItemsPopup(EUIMode mode, std::uint32_t timeout, sv text,
                                            std::vector<CSafeString> items,
                                            std::vector<std::int32_t>** returnValues, sv acceptPromptText,
                                            sv rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                            sv abortTestSuitePromptText)
{
    OpenPopup(CAppState::UserInput()->MakeSelectMultipleItemsInput(mode, timeout, text, items, returnValues,
                                                                  acceptPromptText, rejectPromptText,
                                                                  showAbortTestSuitePrompt,
                                                                  abortTestSuitePromptText));
}

void ZelApp::CreateShowInfoPopup(EUIMode mode, std::uint32_t timeout, sv text, bool canClose, sv closePromptText,
                                 EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                                 sv abortTestSuitePromptText)
{
    OpenPopup(CAppState::UserInput()->MakeShowInfoInput(mode, timeout, text, canClose, closePromptText, emphasis,
                                                       showAbortTestSuitePrompt, abortTestSuitePromptText));
}

QObject* ZelApp::WorkingWindow()
{
    if (ZelApp* window = CAppState::MainWindow())
        return window;
    return QCoreApplication::instance();
}

bool ZelApp::StopAsked()
{
    return program_end::StopSignal() != 0 || s_stopReached.load();
}

void ZelApp::OpenPopup(ZelPopupBase* popup)
{
    std::unique_ptr<ZelPopupBase> owned(popup);
    ZelPopupBase* replaced = nullptr;
    {
        std::unique_lock lock(s_popupMutex);
        if (!owned)
            return;
        // A signal asked the program to end: no prompt waits for an answer any more.
        if (StopAsked()) {
            lock.unlock();
            UIHelperBase::UserInputState(EUserInputState::ClosedInSoftware);
            return;
        }
        if (s_currentPopup != nullptr && s_currentPopup->IsModal()) {
            // The asker must not go on as if answered: the state says the prompt never opened.
            lock.unlock();
            UIHelperBase::UserInputState(EUserInputState::CreationFailed);
            CAppState::Log()->Write(TEST_STATUS_ERROR, Minimal,
                                    "Prompt refused: another prompt is waiting for an answer.");
            return;
        }
        replaced = s_currentPopup;
        s_currentPopup = nullptr;
    }
    if (replaced != nullptr) {
        // A modeless prompt makes way for the new one.
        CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Closing the open prompt for a new one.");
        replaced->deleteLater();
    }
    ZelPopupBase* dialog = owned.get();
    {
        std::lock_guard lock(s_popupMutex);
        connect(dialog, &QObject::destroyed, WorkingWindow(), &ZelApp::DialogDestroyed);
        if (CAppState::HasCoreApplication())
            CAppState::CoreApplication()->ConnectUISignals(dialog);
        if (dialog->HasTimeout())
            dialog->InitPopupTimers();
        s_currentPopup = owned.release();
    }
    bool const modal = dialog->IsModal();
    if (modal)
        SetRunButtonEnabled(false);
    if (!modal) {
        dialog->show();
        return;
    }
    dialog->exec();
}

void ZelApp::ClosePopup(bool doThrow)
{
    ZelPopupBase* popup = nullptr;
    {
        std::lock_guard lock(s_popupMutex);
        popup = s_currentPopup;
        s_currentPopup = nullptr;
    }
    if (popup == nullptr)
        return;
    if (popup->IsModal())
        SetRunButtonEnabled(true);
    // Hiding ends a modal dialog's own loop, so the deferred deletion is not held up by it.
    popup->hide();
    popup->deleteLater();
    // Nothing is thrown through the event loop: the run thread stops at its next flush instead.
    if (doThrow && CAppState::MainWindow() != nullptr)
        ZelUserAbort::RequestUserAbort();
}

std::optional<CSafeString> ZelApp::PickSingleFile(sv caption, sv dir, sv filter, sv)
{
    // After a signal no picker waits for an answer: it ends as its Cancel would.
    if (StopAsked())
        return NormalisedPath(QString());
    return NormalisedPath(
        QFileDialog::getOpenFileName(PickerParent(), ToQString(caption), ToQString(dir), ToQString(filter)));
}

std::optional<CSafeString> ZelApp::PickDirectory(sv caption, sv dir)
{
    if (StopAsked())
        return NormalisedPath(QString());
    return NormalisedPath(QFileDialog::getExistingDirectory(PickerParent(), ToQString(caption), ToQString(dir),
                                                            QFileDialog::ShowDirsOnly));
}

custom_unique_ptr<std::optional<std::vector<CSafeString>>> ZelApp::PickMultipleFiles(sv caption, sv dir, sv filter,
                                                                                   sv)
{
    std::vector<CSafeString> paths;
    if (StopAsked())
        return make_custom_unique<std::optional<std::vector<CSafeString>>>(std::move(paths));
    for (QString const& path :
         QFileDialog::getOpenFileNames(PickerParent(), ToQString(caption), ToQString(dir), ToQString(filter)))
        paths.push_back(NormalisedPath(path));
    return make_custom_unique<std::optional<std::vector<CSafeString>>>(std::move(paths));
}
