#include "SignalToSelf.h"

#include "ClosedTerminal.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace benchtest {

namespace {

// Far beyond what a loaded machine takes to hand a signal over; real time, whatever the bench's clock.
constexpr std::chrono::seconds kPatience{60};

// A thread of this process can take `signal`: the one that waits for it, which unblocks it while
// it waits (from its call until it has taken one), or one that never blocked it.
bool AThreadCanTake(int signal)
{
    std::error_code ignored;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
        if (!SignalBlocked(static_cast<pid_t>(std::stol(task.path().filename().string())), signal))
            return true;
    return false;
}

} // namespace

bool SignalSelfAndAwait(int signal)
{
    kill(getpid(), signal);
    auto const end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        // Read in this order: a signal still waiting after no thread could take it was waiting all
        // along, and a thread that can take it again after the signal was gone took it before.
        bool const waitingBefore = SignalWaiting(getpid(), signal);
        bool const taker = AThreadCanTake(signal);
        bool const waitingAfter = SignalWaiting(getpid(), signal);
        if ((!waitingBefore && taker) || (waitingAfter && !taker))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace benchtest
