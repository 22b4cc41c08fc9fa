// The prompts answered with a typed line: an integer, one item, several items.
#include "benchcmd/PromptFrame.h"
#include "benchcmd/ConsolePromptLog.h"
#include "benchcmd/ConsolePromptText.h"

#include "conformkit/input/UIUpdate.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/TerminalJob.h"

#include <editline/readline.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace command_line_ui {

namespace {

constexpr const char* kCursorRestore = "\x1b" "8";
// How often a wait for a key looks whether the program is asked to stop.
constexpr int kStopCheckMs = 25;

struct LineFree {
    void operator()(char* line) const { std::free(line); }
};

// The line editor's key reader: one key, or the end of the input once a signal asks the program
// to stop or the program is sent to its terminal's background, so that a line prompt ends then as
// at the end of the input.
int KeyUnlessStopping(FILE* input)
{
    const int fd = fileno(input);
    while (program_end::StopSignal() == 0 && terminal_job::MayUse(fd)) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, kStopCheckMs);
        if (polled < 0 && errno != EINTR)
            return EOF;
        if (polled <= 0)
            continue;
        unsigned char key = 0;
        const ssize_t got = read(fd, &key, 1);
        if (got == 1)
            return key;
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return EOF;
    }
    return EOF;
}

// One line typed at the input row; nothing at the end of the input.
std::optional<std::string> ReadAnswerLine(CCmdLineStatusArea& area, const CSafeString& promptLine)
{
    FlushOutput(true);
    // The line editor sets the terminal's modes for the line and puts them back after it, also
    // when the program is sent to the background meanwhile. In the background the program reads
    // no line there: its input has ended.
    const terminal_job::NoStops noStops;
    if (!terminal_job::MayUse(STDIN_FILENO)) {
        StopIfTerminalGone();
        return std::nullopt;
    }
    PrintCommands(area.ConstructDialogRegionColorCmds());
    FlushOutput(true);
    rl_getc_function = KeyUnlessStopping;
    // The line editor's own signal handlers would run on whichever thread the signal finds (a
    // terminal that goes away sends SIGCONT with its hang-up) while this one edits the line: the
    // signals are the signal thread's.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    const std::unique_ptr<char, LineFree> line(readline(promptLine.get()));
    PrintCommands(area.UpdateTextInputDialogCmds());
    FlushOutput(true);
    if (!line) {
        // However the line editor met the end (a key, a write or a read that failed).
        StopIfTerminalGone();
        return std::nullopt;
    }
    return std::string(line.get());
}

void NoteUnreadableNumber(const IntegerAnswer& answer, const std::string& line)
{
    if (answer.problem == ENumberProblem::NoDigits)
        LogAnswerNote("Couldn't parse input string: \"%s\"", line);
    else if (answer.problem == ENumberProblem::OutOfRange)
        LogAnswerNote("Input number is out of range: \"%s\"", line);
}

void RunIntegerPrompt(const PromptFrame& frame, const sv_wrapper& text, const sv_wrapper& caption,
                      std::uintptr_t* value, ENumericBase base, std::uint64_t maximum, std::uint64_t minimum)
{
    if (value == nullptr) {
        frame.Fail();
        return;
    }
    frame.Start();
    CCmdLineStatusArea& area = frame.StatusArea();
    LogHandlerStart("DoGetInteger", text);

    const CSafeString body = BuildPromptText(text, caption, maximum, minimum, base) + CSafeString("\n");
    PrintCommands(area.ConstructTextInputDialogCmds(body));
    CSafeString promptLine("Enter value.  Press ENTER to continue> ");
    for (;;) {
        const std::optional<std::string> line = ReadAnswerLine(area, promptLine);
        if (!line || line->empty()) {
            frame.Prompt()->UserInputState(EUserInputState::ClosedUserRejected);
            LogAnswerNote("User did not enter a value.");
            PrintConsoleText(kCursorRestore);
            return;
        }
        const IntegerAnswer answer = CheckIntegerAnswer(*line, base, maximum, minimum);
        NoteUnreadableNumber(answer, *line);
        if (!answer.accepted) {
            promptLine = RetryPromptLine(answer.reason);
            continue;
        }
        PrintConsoleText(kCursorRestore);
        if (base == ENumericBase::Hexadecimal)
            LogAnswerNote("User entered: %llXh (%llu decimal)", answer.value, answer.value);
        else
            LogAnswerNote("User entered: %llu", answer.value);
        *value = answer.value;
        FlushOutput(true);
        frame.Prompt()->UserInputState(EUserInputState::ClosedUserAccepted);
        return;
    }
}

void RunMultipleChoicePrompt(const PromptFrame& frame, const sv_wrapper& text, const std::vector<CSafeString>& items,
                             std::vector<std::int32_t>** result)
{
    if (result == nullptr || items.empty()) {
        frame.Fail();
        return;
    }
    frame.Start();
    CCmdLineStatusArea& area = frame.StatusArea();
    const CSafeString body =
        BuildItemList(BuildPromptText(text, "", items.size(), 1, ENumericBase::Decimal), items);
    FlushOutput(true);
    PrintCommands(area.ConstructTextInputDialogCmds(body));
    CSafeString promptLine("Enter one or more space-separated values and press ENTER> ");
    for (;;) {
        const std::optional<std::string> line = ReadAnswerLine(area, promptLine);
        if (!line || line->empty()) {
            // Choosing nothing is an answer.
            frame.Prompt()->UserInputState(EUserInputState::ClosedUserAccepted);
            LogAnswerNote("User did not enter a value.");
            m_sSelectedIndices.clear();
            *result = &m_sSelectedIndices;
            return;
        }
        CSafeString error;
        std::vector<std::int32_t> indices;
        if (!ParseSelection(*line, error, items.size(), indices)) {
            promptLine = RetryPromptLine(error);
            continue;
        }
        m_sSelectedIndices = std::move(indices);
        *result = &m_sSelectedIndices;
        PrintConsoleText(kCursorRestore);
        frame.Prompt()->UserInputState(EUserInputState::ClosedUserAccepted);
        return;
    }
}

} // namespace

void DoGetInteger(EUIMode, std::uint32_t, const sv_wrapper& text, const sv_wrapper& additionalText,
                  std::uintptr_t* returnValue, ENumericBase base, bool, std::uintptr_t max, std::uintptr_t min,
                  const sv_wrapper&, const sv_wrapper&, gui::EAbortPromptState, const sv_wrapper&)
{
    PromptFrame frame;
    if (frame.Prompt() == nullptr)
        return;
    try {
        RunIntegerPrompt(frame, text, additionalText, returnValue, base, max, min);
    } catch (const std::exception&) {
        frame.Failed();
    }
}

void DoSelectItem(EUIMode mode, std::uint32_t timeout, const sv_wrapper& text, const std::vector<CSafeString>& items,
                  std::int32_t* returnValue, const sv_wrapper& acceptPromptText, const sv_wrapper& rejectPromptText,
                  gui::EAbortPromptState abortState, const sv_wrapper& abortText)
{
    PromptFrame frame;
    if (frame.Prompt() == nullptr)
        return;
    try {
        PrintConsoleText("\n");
        if (returnValue == nullptr || items.empty()) {
            frame.Fail();
            return;
        }
        frame.Start();
        FlushOutput(true);
        const CSafeString list = BuildItemList(text, items);
        std::uintptr_t value = UINT64_MAX;
        DoGetInteger(mode, timeout, list, "", &value, ENumericBase::Decimal, false, items.size(), 1,
                     acceptPromptText, rejectPromptText, abortState, abortText);
        // The integer prompt kept the answer in range; checked again before it is narrowed.
        if (frame.Prompt()->UserInputStateCurrent() == EUserInputState::ClosedUserAccepted && value >= 1 &&
            value <= items.size() && value - 1 <= static_cast<std::uintptr_t>(INT32_MAX))
            *returnValue = static_cast<std::int32_t>(value - 1);
    } catch (const std::exception&) {
        frame.Failed();
    }
}

void DoSelectMultipleItems(EUIMode, std::uint32_t, const sv_wrapper& text, const std::vector<CSafeString>& items,
                           std::vector<std::int32_t>** returnValues, const sv_wrapper&, const sv_wrapper&,
                           gui::EAbortPromptState, const sv_wrapper&)
{
    PromptFrame frame;
    if (frame.Prompt() == nullptr)
        return;
    try {
        RunMultipleChoicePrompt(frame, text, items, returnValues);
    } catch (const std::exception&) {
        frame.Failed();
    }
}

} // namespace command_line_ui
