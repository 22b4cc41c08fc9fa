#include "ProgramProcess.h"

#include "ClosedTerminal.h"

#include "groundwork/Clock.h"
#include "groundwork/ProcessTree.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace benchtest {

namespace {

constexpr std::chrono::seconds kProgramPatience{60};

std::string Executable(pid_t process)
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", ignored).string();
}

} // namespace

pid_t ProgramOf(pid_t keeper)
{
    const std::string executable = Executable(keeper);
    const std::string children = "/proc/" + std::to_string(keeper) + "/task/" + std::to_string(keeper) + "/children";
    const Deadline patience(kProgramPatience);
    while (!patience.expired()) {
        std::ifstream listed(children);
        for (pid_t child = 0; listed >> child;)
            if (Executable(child) == executable)
                return child;
        if (const std::optional<SProcess> state = ReadProcess(keeper); !state || state->state == 'Z')
            return 0;
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

bool Runs(pid_t process)
{
    const std::optional<SProcess> state = ReadProcess(process);
    return state && state->state != 'Z' && state->state != 'X';
}

bool EndsWithinAMinute(pid_t process)
{
    const Deadline patience(kProgramPatience);
    while (Runs(process) && !patience.expired())
        Clock::real_sleep_for(std::chrono::milliseconds(2));
    return !Runs(process);
}

bool PassedOnAndTaken(pid_t keeper, int signal)
{
    // In this order: the keeper waits again only once it has passed the signal on.
    if (!SignalTaken(keeper, signal))
        return false;
    const pid_t program = ProgramOf(keeper);
    return program != 0 && SignalTaken(program, signal);
}

} // namespace benchtest
