#include "benchcmd/PromptFrame.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

#include "benchcmd/KeyPollers.h"

namespace command_line_ui {

CUserInputCmdLine* ConsolePrompt()
{
    auto* prompt = CAppState::AppStateSet() ? dynamic_cast<CUserInputCmdLine*>(CAppState::UserInput()) : nullptr;
    if (prompt == nullptr || prompt->StatusArea() == nullptr) {
        ReportNoConsoleInput();
        return nullptr;
    }
    return prompt;
}

void ReportNoConsoleInput()
{
    if (CAppState::AppStateSet())
        CAppState::Log()->Write(TEST_STATUS_ABORT, "Cannot retrieve command line user input subsystem.");
}

void PrintConsoleText(const sv_wrapper& text)
{
    const CSafeString copy(text);
    CAppState::Log()->DoWrite(LOG_TYPE_PRINT_ONLY | LOG_TYPE_NO_NEWLINE, Quiet, &ZelLogger::m_sDefaultInfoFormat,
                              copy.get());
    FlushOutput(true);
}

void PrintCommands(const CCmdLineStatusArea::CommandList& commands)
{
    for (const CSafeString& command : commands)
        PrintConsoleText(command);
}

void LogHandlerStart(const char* handler, const sv_wrapper& text)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Diagnostic, "In %s: text=%s", handler, text);
    FlushOutput(true);
}

PromptFrame::PromptFrame() : m_Lock(m_sPromptMutex), m_Prompt(ConsolePrompt())
{
    DiscardWaitingKeys();
}

PromptFrame::~PromptFrame()
{
    if (m_Prompt != nullptr)
        m_Prompt->Unlock();
    DiscardWaitingKeys();
}

void PromptFrame::Start() const
{
    m_Prompt->NeedsCleanup(true);
    m_Prompt->UserInputState(EUserInputState::Active);
}

void PromptFrame::Fail() const
{
    m_Prompt->UserInputState(EUserInputState::CreationFailed);
}

void PromptFrame::Failed() const
{
    Fail();
    FlushOutput(true);
}

} // namespace command_line_ui
