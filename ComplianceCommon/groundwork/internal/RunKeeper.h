#pragma once
// The keeper (see ProgramEnd.h): a process forked from the program at its start that holds what the
// program notes to it and, once the program has ended, kills what is left of the tools it started,
// releases the lock, removes the temporary folders and says how the program ended where that was
// not its own end. The program only sends; the keeper never answers.
#include "groundwork/ProgramEnd.h"

#include <cstdint>
#include <string_view>

namespace program_end::keeper
{

enum class ENote : std::uint8_t { Hold = 'H', Release = 'R', Tool = 'T', Ending = 'E' };

// An end the program decided itself, just before it ends.
enum class EEnding : std::uint8_t {
    FirstSignal = 1, // a signal with nothing to stop, before any run
    SecondSignal,
    Grace, // not ended within the grace after a first signal
};

struct SNote {
    ENote note{};
    std::uint8_t what = 0;        // EHeld of Hold and Release, EEnding of Ending
    std::uint8_t afterReport = 0; // of Ending: the program's last run had written its report
    std::uint8_t unused = 0;
    std::int32_t number = 0;    // of Ending its signal, of Tool its pid
    std::int64_t graceMs = 0;   // of Ending: the grace that ran out
};

// Forks the keeper from a program of one thread. The program's end of the link (closed on exec),
// or -1 when no keeper could be started (said on standard error).
int Start();

// Sends a note with its path and, for a tool, a handle on its process; waits a moment at most.
void Send(int link, const SNote& note, std::string_view path = {}, int handle = -1) noexcept;

} // namespace program_end::keeper
