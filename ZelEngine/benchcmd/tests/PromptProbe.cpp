// Test program: starts the framework the way benchcmd does, raises one prompt
// of the kind named by its first argument through the prompt object (so the
// binding and the handlers answer it on the terminal), and prints the answer.
#include "benchcmd/CommandLineUI.h"
#include "benchcmd/TextOutputterConsole.h"

#include "conformkit/startup/AppStartup.h"
#include "conformkit/state/AppState.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/log/LoggerConsole.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInputCmdLine.h"

#include "termassist/CmdLineStatusArea.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;
const std::vector<CSafeString> kColours{"red", "green", "blue"};

CUserInputCmdLine& Prompt()
{
    return dynamic_cast<CUserInputCmdLine&>(*CAppState::UserInput());
}

void PrintResult(const std::string& answer)
{
    std::printf("\nRESULT %s state=%s\n", answer.c_str(), CUserInput::UserInputStateString(Prompt().UserInputStateCurrent()).get());
    std::fflush(stdout);
}

void AskInteger(std::uintptr_t max, std::uintptr_t min, ENumericBase base)
{
    std::uintptr_t value = 42;
    Prompt().GetInteger(EUIMode::Modal, kNoTimeout, "How many?", "", &value, base, false, max, min, "", "",
                        gui::EAbortPromptState::Hide, "");
    PrintResult("value=" + std::to_string(value));
}

void AskYesNo(std::uint32_t timeout, const char* yes, const char* no)
{
    bool answer = false;
    bool* answerAddress = &answer;
    Prompt().BooleanChoice(EUIMode::Modal, timeout, "Ready?", answerAddress, yes, no, gui::EAbortPromptState::Hide,
                           "");
    PrintResult(std::string("answer=") + (answer ? "yes" : "no"));
}

void ShowInfo(std::uint32_t timeout, bool withButton)
{
    Prompt().ShowInfo(EUIMode::Modal, timeout, "Plug the cable in.\n", withButton, "", EUIEmphasis::None,
                      gui::EAbortPromptState::Hide, "");
    PrintResult("shown");
}

// A modeless prompt is left open; its timer ends it on the event loop.
void ModelessInfo()
{
    command_line_ui::DoShowInfo(EUIMode::Modeless, 200, "Waiting for the link.", true, "", EUIEmphasis::None,
                                gui::EAbortPromptState::Hide, "");
    while (Prompt().UserInputStateCurrent() == EUserInputState::Active)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    PrintResult("modeless");
    Prompt().CloseUserInput(false);
}

void CloseTwice()
{
    Prompt().ShowInfo(EUIMode::Modal, 0, "Closing twice.", true, "", EUIEmphasis::None,
                      gui::EAbortPromptState::Hide, "");
    Prompt().CloseUserInput(false);
    PrintResult("closed");
}

const std::map<std::string, std::function<void()>> kProbes{
    {"integer-decimal", [] { AskInteger(10, 1, ENumericBase::Decimal); }},
    {"integer-hex", [] { AskInteger(UINT64_MAX, 0, ENumericBase::Hexadecimal); }},
    {"integer-hex-range", [] { AskInteger(0x20, 0x10, ENumericBase::Hexadecimal); }},
    {"select",
     [] {
         std::int32_t index = -1;
         Prompt().SelectItem(EUIMode::Modal, kNoTimeout, "Pick a colour", kColours, &index, "", "",
                             gui::EAbortPromptState::Hide, "");
         PrintResult("index=" + std::to_string(index));
     }},
    {"multiple",
     [] {
         std::vector<std::int32_t>* chosen = nullptr;
         Prompt().SelectMultipleItems(EUIMode::Modal, kNoTimeout, "Pick colours", kColours, &chosen, "", "",
                                      gui::EAbortPromptState::Hide, "");
         std::string list = "indices=";
         if (chosen != nullptr)
             for (std::int32_t index : *chosen)
                 list += std::to_string(index) + ",";
         PrintResult(list);
     }},
    {"yesno", [] { AskYesNo(kNoTimeout, "Yes", "No"); }},
    {"yesno-blank", [] { AskYesNo(kNoTimeout, "", ""); }},
    {"yesno-timeout", [] { AskYesNo(250, "Yes", "No"); }},
    {"info", [] { ShowInfo(kNoTimeout, true); }},
    {"info-timeout", [] { ShowInfo(300, true); }},
    {"info-no-button", [] { ShowInfo(kNoTimeout, false); }},
    {"info-modeless", ModelessInfo},
    {"close-twice", CloseTwice},
};

} // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    const auto probe = kProbes.find(kind);
    if (probe == kProbes.end()) {
        std::fprintf(stderr, "Unknown prompt kind: %s\n", kind.c_str());
        return 2;
    }
    command_line_ui::ReadKeysUnbuffered();
    CUserInput::MainThread(std::this_thread::get_id());
    int qtArgc = 1;
    QCoreApplicationWithTimer application(qtArgc, argv);
    CCmdLineApplicationImpl impl;
    CCmdLineApplication framework(impl);
    CCommandLineMgr manager;
    CCmdLineStatusArea area;
    TextOutputterConsole outputter;
    const char* arguments[] = {argv[0], "-app", "benchprobe"};
    // The application state owns the logger and the prompt object.
    InitializeRudOzovoduvorApplication(framework, std::make_unique<ZelLoggerConsole>(manager, nullptr).release(),
                                       std::make_unique<CUserInputCmdLine>(manager, &area).release(), &outputter, 1,
                                       0, 2, 0, AppUITypeCommandLine, 3, arguments, {});
    area.InitAnsiTerminal();
    CAppState::ZelLogVerbosityLevel(Verbose);
    {
        command_line_ui::PromptConnections binding(&application, Qt::AutoConnection, false);
        probe->second();
        FlushOutput(true);
    }
    CAppState::CleanupAppState();
    return 0;
}
