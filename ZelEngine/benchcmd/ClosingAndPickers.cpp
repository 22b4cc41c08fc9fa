// Removing a prompt's dialog region, and the pickers, which the console
// answers from settings instead of asking.
#include "benchcmd/PromptFrame.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

namespace command_line_ui {

namespace {

CSafeString PathSetting(const sv_wrapper& settingName)
{
    CSafeString value;
    CAppState::AppSettings()->GetAppSetting(settingName, value, ScopeUserApplication);
    if (auto* prompt = dynamic_cast<CUserInputCmdLine*>(CAppState::UserInput()))
        prompt->Unlock();
    return value;
}

} // namespace

void DoCloseUserInput(bool)
{
    std::lock_guard lock(m_sCloseMutex);
    DiscardWaitingKeys();
    CUserInputCmdLine* prompt = ConsolePrompt();
    if (prompt == nullptr || !prompt->NeedsCleanup()) {
        DiscardWaitingKeys();
        return;
    }
    // Cleared first, so a second close prints nothing.
    prompt->NeedsCleanup(false);
    prompt->ExitKeyFunc({});
    prompt->Timer(nullptr);
    prompt->Unlock();
    DiscardWaitingKeys();
    PrintCommands(prompt->StatusArea()->ConstructDialogCleanupCmds());
}

std::optional<CSafeString> DoPickSingleFile(const sv_wrapper&, const sv_wrapper&, const sv_wrapper&,
                                            const sv_wrapper& settingName)
{
    return PathSetting(settingName);
}

std::optional<CSafeString> DoPickDirectory(const sv_wrapper&, const sv_wrapper&, const sv_wrapper& settingName)
{
    return PathSetting(settingName);
}

// The setting's path as a list of one, or an empty list when it is not set.
custom_unique_ptr<std::optional<std::vector<CSafeString>>> DoPickMultipleFiles(const sv_wrapper&, const sv_wrapper&,
                                                                               const sv_wrapper&,
                                                                               const sv_wrapper& settingName)
{
    using Paths = std::optional<std::vector<CSafeString>>;
    const CSafeString path = PathSetting(settingName);
    auto paths = std::make_unique<Paths>(std::vector<CSafeString>{});
    if (!path.empty())
        (*paths)->push_back(path);
    return custom_unique_ptr<Paths>(paths.release(), CustomDelete<Paths>);
}

} // namespace command_line_ui
