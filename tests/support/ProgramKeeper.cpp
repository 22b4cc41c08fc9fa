#include "ProgramKeeper.h"

#include "groundwork/Clock.h"
#include "groundwork/ProcessTree.h"

#include <chrono>
#include <optional>

namespace benchtest {

namespace {

// The name the keeper gives itself once it has started.
constexpr const char* kKeeperName = "zel-keeper";
constexpr std::chrono::seconds kKeeperPatience{60};

} // namespace

pid_t KeeperOf(pid_t program)
{
    const Deadline patience(kKeeperPatience);
    while (!patience.expired()) {
        for (const SProcess& process : ProcessTree(program))
            if (process.parent == program && process.name == kKeeperName)
                return process.pid;
        // A program that has ended has let its keeper go.
        if (const std::optional<SProcess> state = ReadProcess(program); !state || state->state == 'Z')
            return 0;
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

bool KeeperEnded(pid_t keeper)
{
    const Deadline patience(kKeeperPatience);
    for (;;) {
        const std::optional<SProcess> state = keeper != 0 ? ReadProcess(keeper) : std::nullopt;
        if (!state || state->state == 'Z' || state->name != kKeeperName)
            return true;
        if (patience.expired())
            return false;
        Clock::real_sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace benchtest
