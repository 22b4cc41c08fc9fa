#pragma once
// Deciding which key press ends a key prompt, and waiting for it. The key and
// state sources are parameters so the same code runs against the terminal and
// against a test's scripted keys.
#include "groundwork/UIEnums.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace command_line_ui {

using KeySource = std::function<std::optional<int>()>;
using StateSource = std::function<EUserInputState()>;
// Reads at most one key; gives the state the prompt ends with, or nothing.
using KeyPoller = std::function<std::optional<EUserInputState>()>;

inline constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;
// Pause between two polls of a wait without time-out, so it does not spin a core.
inline constexpr std::chrono::milliseconds kIdlePollInterval{25};
// Longest sleep of a timed wait between two polls.
inline constexpr std::uint32_t kTimedPollStepMs = 100;

// Information prompt: any key accepts.
KeyPoller MakeAnyKeyPoller(KeySource keys, StateSource current);

// Yes/no prompt: the yes or no key (either case) accepts and stores true or
// false through `answer` (when not null); other keys are dropped.
KeyPoller MakeYesNoPoller(KeySource keys, StateSource current, char yesKey, char noKey, bool* answer);

// Polls until the poller ends the prompt or `timeoutMs` of clock time has
// passed; gives the final state. `inputEnded` tells when no key can come any
// more: a timed wait then runs out its time, one without time-out ends as
// closed in software. `stopping` tells when the program is asked to stop: any
// wait then ends at once, closed in software. All sleeping goes through the
// process clock.
EUserInputState WaitForKey(const KeyPoller& poller, std::uint32_t timeoutMs, const std::function<bool()>& inputEnded,
                           const std::function<bool()>& stopping = {});

// Standard input can give no more keys: it is at end of file (a closed pipe,
// /dev/null, an exhausted file) or its terminal hung up.
bool StandardInputAtEnd();

// No key can reach a prompt now: standard input is at its end, or it is the terminal of a
// program in its background, which reads no key there.
bool NoKeyCanCome();

// For a prompt whose input has ended: a terminal that hung up (or whose other side
// closed) went away, which asks the program to stop as the terminal's hang-up will,
// before the prompt ends; the prompt may end before that hang-up comes. Not for a
// program last seen in its terminal's background: no hang-up comes to it.
void StopIfTerminalGone();

// Reads and drops the keys waiting on standard input.
void DiscardWaitingKeys();

// Makes standard input unbuffered, so a key typed ahead never sits in the C
// library's buffer where the key poll (which asks the terminal) cannot see it.
// Call before anything reads standard input.
void ReadKeysUnbuffered();

} // namespace command_line_ui
