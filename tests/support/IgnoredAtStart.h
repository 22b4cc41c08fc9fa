#pragma once
// A signal ignored while the object lives, as `nohup` and a script's background job leave it for
// the program they start: programs and children started meanwhile begin with it ignored, whatever
// else TakeAShellsSignals gives them.
#include <csignal>

#include "ShellSignals.h"

namespace benchtest {

class IgnoredAtStart
{
public:
    explicit IgnoredAtStart(int signal) : m_Signal(signal)
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal, &ignore, &m_Old);
        KeepIgnoredAtStart(signal, true);
    }
    ~IgnoredAtStart()
    {
        KeepIgnoredAtStart(m_Signal, false);
        sigaction(m_Signal, &m_Old, nullptr);
    }
    IgnoredAtStart(const IgnoredAtStart&) = delete;
    IgnoredAtStart& operator=(const IgnoredAtStart&) = delete;

private:
    int m_Signal;
    struct sigaction m_Old{};
};

} // namespace benchtest
