#include "SignalToSelf.h"

#include "ClosedTerminal.h"

#include <chrono>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace benchtest {

namespace {

// Far beyond what a loaded machine takes to hand a signal over; real time, whatever the bench's clock.
constexpr std::chrono::seconds kPatience{60};

} // namespace

bool SignalSelfAndAwait(int signal)
{
    kill(getpid(), signal);
    auto const end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        if (SignalDealtWith(getpid(), signal))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace benchtest
