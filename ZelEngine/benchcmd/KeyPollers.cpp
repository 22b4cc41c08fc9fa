#include "benchcmd/KeyPollers.h"

#include "groundwork/Clock.h"
#include "groundwork/ConsoleInput.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/TerminalJob.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace command_line_ui {

namespace {

std::optional<EUserInputState> TimedOutOrNothing(const StateSource& current)
{
    if (current() == EUserInputState::TimedOut)
        return EUserInputState::TimedOut;
    return std::nullopt;
}

int Lower(int key)
{
    return std::tolower(static_cast<unsigned char>(key));
}

} // namespace

KeyPoller MakeAnyKeyPoller(KeySource keys, StateSource current)
{
    return [keys = std::move(keys), current = std::move(current)]() -> std::optional<EUserInputState> {
        if (keys())
            return EUserInputState::ClosedUserAccepted;
        return TimedOutOrNothing(current);
    };
}

KeyPoller MakeYesNoPoller(KeySource keys, StateSource current, char yesKey, char noKey, bool* answer)
{
    return [keys = std::move(keys), current = std::move(current), yesKey, noKey,
            answer]() -> std::optional<EUserInputState> {
        if (const std::optional<int> key = keys()) {
            const int pressed = Lower(*key);
            const bool yes = pressed == Lower(yesKey);
            if (yes || pressed == Lower(noKey)) {
                if (answer != nullptr)
                    *answer = yes;
                return EUserInputState::ClosedUserAccepted;
            }
        }
        return TimedOutOrNothing(current);
    };
}

EUserInputState WaitForKey(const KeyPoller& poller, std::uint32_t timeoutMs, const std::function<bool()>& inputEnded,
                           const std::function<bool()>& stopping)
{
    auto stops = [&stopping] { return stopping && stopping(); };
    auto ended = [&poller]() -> std::optional<EUserInputState> {
        const std::optional<EUserInputState> state = poller();
        if (state && *state != EUserInputState::TimedOut)
            return state;
        return std::nullopt;
    };

    if (timeoutMs == kNoTimeout) {
        for (;;) {
            if (const auto state = ended())
                return *state;
            if (inputEnded() || stops())
                return EUserInputState::ClosedInSoftware;
            Clock::real_sleep_for(kIdlePollInterval);
        }
    }

    std::uint32_t remaining = timeoutMs;
    for (;;) {
        if (const auto state = ended())
            return *state;
        if (stops())
            return EUserInputState::ClosedInSoftware;
        const std::uint32_t step = std::min(remaining, kTimedPollStepMs);
        if (remaining == 0)
            return EUserInputState::TimedOut;
        Clock::real_sleep_for(std::chrono::milliseconds(step));
        remaining -= step;
        if (remaining == 0)
            return EUserInputState::TimedOut;
    }
}

bool StandardInputAtEnd()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return false;
    const bool hungUp = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    const bool readable = (input.revents & POLLIN) != 0;
    // A terminal that is readable has a key; only its hang-up ends it.
    if (!hungUp && (!readable || isatty(STDIN_FILENO) != 0))
        return false;
    // Readable but nothing to read is end of file (FIONREAD fails on /dev/null).
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0)
        waiting = 0;
    return waiting == 0;
}

bool NoKeyCanCome()
{
    return StandardInputAtEnd() || !terminal_job::MayUse(STDIN_FILENO);
}

void StopIfTerminalGone()
{
    // A terminal that has hung up refuses its settings so (other input is no terminal); a
    // pseudo-terminal whose other side closed says so to a poll even before its hang-up.
    termios settings{};
    bool gone = false;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) {
        gone = errno == EIO;
    } else {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        gone = poll(&input, 1, 0) > 0 && (input.revents & POLLHUP) != 0;
    }
    if (!gone)
        return;
    // A job in the background goes on without its terminal: its operator did not leave it but let
    // it run (disowned; otherwise its shell hangs it up). One moved there since it was last seen
    // in the foreground is known by the hang-up that does not come.
    static std::atomic<bool> leftToRun{false};
    switch (terminal_job::LastSeen()) {
    case terminal_job::EPlace::Background:
        return;
    case terminal_job::EPlace::Foreground:
        if (!leftToRun && !program_end::TerminalGone(program_end::EHangUp::Comes))
            leftToRun = true;
        return;
    case terminal_job::EPlace::Unknown:
        program_end::TerminalGone(program_end::EHangUp::DoesNotCome);
        return;
    }
}

void ReadKeysUnbuffered()
{
    std::setvbuf(stdin, nullptr, _IONBF, 0);
}

void DiscardWaitingKeys()
{
    while (oss_query_getch()) {
    }
}

} // namespace command_line_ui
