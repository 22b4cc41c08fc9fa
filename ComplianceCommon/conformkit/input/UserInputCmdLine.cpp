#include "conformkit/input/UserInputCmdLine.h"

#include <QTimer>

#include <cstdio>
#include <string>
#include <typeinfo>

#include "conformkit/state/AppState.h"
#include "groundwork/ConsoleInput.h"
#include "groundwork/QtSignaler.h"

std::atomic<EUserInputState> CUserInputCmdLine::m_sConsoleState{EUserInputState::Initial};
std::recursive_mutex CUserInputCmdLine::m_sConsoleMutex;

CUserInputCmdLine::CUserInputCmdLine(CCommandLineMgr& commandLineMgr, CCmdLineStatusArea* statusArea)
    : m_CommandLineMgr(commandLineMgr), m_StatusArea(statusArea)
{
    Unlock();
    m_State = &m_sConsoleState;
}

CUserInputCmdLine::~CUserInputCmdLine()
{
    m_StatusArea = nullptr;
    Unlock();
}

void CUserInputCmdLine::UserInputState(EUserInputState state) const
{
    std::lock_guard lock(m_sConsoleMutex);
    m_sConsoleState = state;
}

EUserInputState CUserInputCmdLine::UserInputState() const
{
    std::lock_guard lock(m_sConsoleMutex);
    if (m_ExitKeyFunc) {
        if (const std::optional<EUserInputState> polled = m_ExitKeyFunc())
            UserInputState(*polled);
    }
    return m_sConsoleState;
}

EUserInputState CUserInputCmdLine::UserInputStateCurrent() const
{
    return m_sConsoleState;
}

void CUserInputCmdLine::ExitKeyFunc(ExitKeyFunction function)
{
    // The run thread polls it through the state queries; replace it under the same lock.
    std::lock_guard lock(m_sConsoleMutex);
    m_ExitKeyFunc = std::move(function);
}

void CUserInputCmdLine::Timer(QTimer* timer)
{
    std::lock_guard lock(m_sConsoleMutex);
    if (timer == m_Timer)
        return;
    QTimer* previous = m_Timer;
    m_Timer = timer;
    if (previous)
        previous->deleteLater();
}

QTimer* CUserInputCmdLine::Timer() const
{
    std::lock_guard lock(m_sConsoleMutex);
    return m_Timer;
}

void CUserInputCmdLine::SetUserInputParent(QObject* parent)
{
    auto& prompts = dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
    prompts.SetParent(parent);
    prompts.ClearUserInputState();
}

std::optional<CSafeString> CUserInputCmdLine::ShowSingleFilePicker(sv const& caption, sv const& directory,
                                                             sv const& filter, sv const& settingName)
{
    Lock();
    m_sConsoleState = EUserInputState::Active;
    return Signaler().PickSingleFile(caption, directory, filter, settingName);
}

std::optional<CSafeString> CUserInputCmdLine::PickDirectory(sv const& caption, sv const& directory,
                                                            sv const& settingName)
{
    Lock();
    return Signaler().PickDirectory(caption, directory, settingName);
}

custom_unique_ptr<std::optional<std::vector<CSafeString>>>
CUserInputCmdLine::PickMultipleFiles(sv const& caption, sv const& directory, sv const& filter,
                                     sv const& settingName)
{
    Lock();
    return Signaler().PickMultipleFiles(caption, directory, filter, settingName);
}

void CUserInputCmdLine::CloseDialogImpl(bool)
{
    emit Signaler().CloseUserInput(false);
}

void CUserInputCmdLine::CloseAfterCall()
{
    // The close waits for the main thread, which has nothing to do there while no prompt is
    // shown and no key waits to be discarded.
    if (!m_NeedsCleanup && !oss_key_may_be_waiting())
        return;
    CloseDialogImpl(false);
}

void CUserInputCmdLine::CloseUserInput(bool close)
{
    // Only an open prompt becomes "closed in software"; the exchange keeps a
    // prompt that ends at the same moment from being overwritten.
    if (Active()) {
        EUserInputState expected = EUserInputState::Active;
        m_sConsoleState.compare_exchange_strong(expected, EUserInputState::ClosedInSoftware);
    }
    CloseDialogImpl(close);
}

CSafeString CUserInputCmdLine::RichText(sv const& text, bool)
{
    return CSafeString(text);
}

CSafeString CUserInputCmdLine::RichText(CFormatInfo const&, sv const& text, bool)
{
    return RichText(text, true);
}

CSafeString CUserInputCmdLine::BulletList(std::vector<CSafeString> const& items, CFormatInfo const& format)
{
    CSafeString list("\n");
    for (const CSafeString& item : items) {
        list += " * ";
        list += RichText(format, sv(item), false);
        list += "\n";
    }
    list += "\n";
    return list;
}

ZelPopupBase* CUserInputCmdLine::MakeBooleanChoiceInput(EUIMode, std::uint32_t, sv const&, bool*, sv const&,
                                                        sv const&, gui::EAbortPromptState, sv const&)
{
    return nullptr;
}

ZelPopupBase* CUserInputCmdLine::MakeGetIntegerInput(EUIMode, std::uint32_t, sv const&, sv const&, std::uintptr_t*,
                                                     ENumericBase, bool, std::uintptr_t, std::uintptr_t, sv const&,
                                                     sv const&, gui::EAbortPromptState, sv const&)
{
    return nullptr;
}

ZelPopupBase* CUserInputCmdLine::MakeSelectItemInput(EUIMode, std::uint32_t, sv const& text,
                                                     std::vector<CSafeString> const& items, std::int32_t*, sv const&,
                                                     sv const&, gui::EAbortPromptState, sv const&)
{
    const std::string question(text.data() ? text.data() : "", text.size());
    std::printf("\nSelect item: %s\n", question.c_str());
    for (const CSafeString& item : items)
        std::printf("  -- %s\n", item.get());
    std::fflush(stdout);
    return nullptr;
}

ZelPopupBase* CUserInputCmdLine::MakeSelectMultipleItemsInput(EUIMode, std::uint32_t, sv const&,
                                                              std::vector<CSafeString> const&,
                                                              std::vector<std::int32_t>**, sv const&, sv const&,
                                                              gui::EAbortPromptState, sv const&)
{
    return nullptr;
}

ZelPopupBase* CUserInputCmdLine::MakeShowInfoInput(EUIMode, std::uint32_t, sv const&, bool, sv const&, EUIEmphasis,
                                                   gui::EAbortPromptState, sv const&)
{
    return nullptr;
}
