#include "groundwork/ChildSignals.h"

#include <pthread.h>

namespace program_end
{

namespace
{

SChildSignals& StartSignals()
{
    static SChildSignals start;
    return start;
}

// Taken by this program however they stood at its start, and so given their meaning again.
bool TakenHoweverIgnored(int signal)
{
    return signal == SIGINT || signal == SIGTERM || signal == SIGQUIT;
}

} // namespace

void KeepStartSignals()
{
    SChildSignals& start = StartSignals();
    if (start.given)
        return;
    pthread_sigmask(SIG_SETMASK, nullptr, &start.mask);
    sigfillset(&start.defaults);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current{};
        const bool ignored = sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        if (ignored && !TakenHoweverIgnored(signal))
            sigdelset(&start.defaults, signal);
    }
    start.given = true;
}

SChildSignals ChildSignals()
{
    return StartSignals();
}

void TakeChildSignals(const SChildSignals& given)
{
    if (!given.given)
        return;
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&given.defaults, signal) == 1)
            sigaction(signal, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &given.mask, nullptr);
}

} // namespace program_end
