#pragma once
// The console's answers to the prompt signals: each handler runs on the main
// thread, draws its dialog region through the status area, reads the answer
// from the terminal, writes it through the signal's pointer and records how
// the prompt ended in the console prompt object.
#include "groundwork/CustomUniquePtr.h"
#include "benchcmd/KeyPollers.h"
#include "groundwork/SafeString.h"
#include "groundwork/UIEnums.h"

#include <QMetaObject>
#include <QObject>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class CUserInputCmdLine;

namespace command_line_ui {

// Binds the nine prompt signals of the application's signal object to the
// handlers below for its lifetime. With exitOnDestruction its end also ends
// the event loop (the run thread's binding).
class PromptConnections
{
public:
    PromptConnections(QObject* context, Qt::ConnectionType type, bool exitOnDestruction);
    ~PromptConnections();
    PromptConnections(const PromptConnections&) = delete;
    PromptConnections& operator=(const PromptConnections&) = delete;

private:
    QObject* m_Context;
    std::uint32_t m_ConnectionType;
    std::uint32_t m_ExitOnDestruction;
    std::array<QMetaObject::Connection, 9> m_Connections;
};

// Lock order: m_sPromptMutex before m_sWaitMutex and before m_sCloseMutex.
inline std::recursive_mutex m_sPromptMutex; // held by every prompt handler
inline std::mutex m_sCloseMutex;            // held while the dialog region is removed
inline std::mutex m_sWaitMutex;             // held while a modal key prompt waits
// The list whose address the multiple-choice handler hands back.
inline std::vector<std::int32_t> m_sSelectedIndices;

void DoBooleanChoice(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, bool* returnValue,
                     const sv_wrapper& truePromptText, const sv_wrapper& falsePromptText,
                     gui::EAbortPromptState abortState, const sv_wrapper& abortText);
void DoGetInteger(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, const sv_wrapper& additionalText,
                  std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue, std::uintptr_t max,
                  std::uintptr_t min, const sv_wrapper& acceptPromptText, const sv_wrapper& rejectPromptText,
                  gui::EAbortPromptState abortState, const sv_wrapper& abortText);
void DoSelectItem(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, const std::vector<CSafeString>& items,
                  std::int32_t* returnValue, const sv_wrapper& acceptPromptText, const sv_wrapper& rejectPromptText,
                  gui::EAbortPromptState abortState, const sv_wrapper& abortText);
void DoSelectMultipleItems(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text,
                           const std::vector<CSafeString>& items, std::vector<std::int32_t>** returnValues,
                           const sv_wrapper& acceptPromptText, const sv_wrapper& rejectPromptText,
                           gui::EAbortPromptState abortState, const sv_wrapper& abortText);
void DoShowInfo(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, bool canClose,
                const sv_wrapper& closePromptText, EUIEmphasis emphasis, gui::EAbortPromptState abortState,
                const sv_wrapper& abortText);
void DoCloseUserInput(bool endRun);
std::optional<CSafeString> DoPickSingleFile(const sv_wrapper& caption, const sv_wrapper& directory,
                                            const sv_wrapper& filter, const sv_wrapper& settingName);
std::optional<CSafeString> DoPickDirectory(const sv_wrapper& caption, const sv_wrapper& directory,
                                           const sv_wrapper& settingName);
custom_unique_ptr<std::optional<std::vector<CSafeString>>> DoPickMultipleFiles(const sv_wrapper& caption,
                                                                               const sv_wrapper& directory,
                                                                               const sv_wrapper& filter,
                                                                               const sv_wrapper& settingName);

// Writes the text verbatim to the console (print-only, no line end) and flushes.
void PrintConsoleText(const sv_wrapper& text);
void ReportNoConsoleInput();

// Waits on the spot for the poller to end the prompt, or for the time-out.
void WaitForAnswer(const KeyPoller& poller, std::uint32_t timeout);
// Leaves the prompt open: answered when its state is next read, or timed out by a timer.
void StartModelessWait(const KeyPoller& poller, std::uint32_t timeout);

// The application's console prompt object; null after reporting when there is none.
CUserInputCmdLine* ConsolePrompt();

} // namespace command_line_ui
