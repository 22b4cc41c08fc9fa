#pragma once
// What every prompt handler does around its prompt: find the console prompt
// object, hold the prompt lock, and drop stray key presses on the way in and
// out so an old key cannot answer a new question.
#include "benchcmd/CommandLineUI.h"
#include "conformkit/input/UserInputCmdLine.h"

#include "termassist/CmdLineStatusArea.h"

#include <mutex>

namespace command_line_ui {

class PromptFrame
{
public:
    PromptFrame();
    ~PromptFrame();
    PromptFrame(const PromptFrame&) = delete;
    PromptFrame& operator=(const PromptFrame&) = delete;

    // Null when the application has no console prompt object (already reported).
    CUserInputCmdLine* Prompt() const { return m_Prompt; }
    CCmdLineStatusArea& StatusArea() const { return *m_Prompt->StatusArea(); }

    // The prompt is on the terminal: it must be cleaned up and is active.
    void Start() const;
    // A prompt that cannot be run.
    void Fail() const;
    // A standard exception while the prompt ran: it failed, pending output is flushed.
    void Failed() const;

private:
    std::unique_lock<std::recursive_mutex> m_Lock;
    CUserInputCmdLine* m_Prompt;
};

// Prints each terminal command in order.
void PrintCommands(const CCmdLineStatusArea::CommandList& commands);

// Log line of a handler that starts: "In <handler>: text=<message>".
void LogHandlerStart(const char* handler, const sv_wrapper& text);

} // namespace command_line_ui
