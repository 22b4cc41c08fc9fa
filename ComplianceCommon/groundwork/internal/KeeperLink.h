#pragma once
// What the program tells its parent, the keeper (see ProgramEnd.h), over a socket pair made before
// the program was forked. The program only sends and never waits for the keeper; the keeper answers
// only a Sync note, with a signal.
#include "groundwork/ProgramEnd.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace program_end::keeper
{

enum class ENote : std::uint8_t {
    Hold = 'H',    // a path held (the lock with a handle on its open file)
    Release = 'R', // a path let go
    Ending = 'E',  // the program ends at once, as it decided itself
    Grace = 'G',   // the program's grace after a stop, as its clock gives it now
    Sync = 'S',    // the program took a signal a process sent: the keeper answers once it has passed on its own
};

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
    std::int32_t number = 0;  // of Ending its signal, of Sync its number
    std::int64_t graceMs = 0; // of Ending and Grace
};

constexpr std::size_t kLongestPath = 4096;

// The program's end of the link. Notes the keeper cannot take now (it is stopped) wait in the
// program's memory and go with the next one.
class CLinkSender
{
public:
    void Open(int link) noexcept { m_Link = link; }
    bool IsOpen() const noexcept { return m_Link >= 0; }
    void Send(const SNote& note, std::string_view path = {}, int handle = -1) noexcept;
    // From the signal thread, just before an end at once: never waits for a sender on another thread.
    void SendAtOnce(const SNote& note) noexcept;
    // As the program ends: the notes that wait go, if the keeper takes them within `patience`.
    void FlushWithin(std::chrono::milliseconds patience) noexcept;

private:
    bool SendNow(const std::string& message, int handle) noexcept;
    bool Flush() noexcept;

    int m_Link = -1;
    std::mutex m_Lock;
    std::vector<std::pair<std::string, int>> m_Waiting;
};

// The keeper's side: one note waiting on the link, with its path and handle (or -1); false when
// none waits, with `closed` set once the link has closed.
bool ReadOneNote(int link, SNote& note, std::string& path, int& handle, bool& closed) noexcept;

// Every note waiting on the link, each handed to `take`; false once the link has closed.

template <class Take>
bool ReadNotes(int link, Take&& take)
{
    for (;;) {
        SNote note;
        std::string path;
        int handle = -1;
        bool closed = false;
        if (!ReadOneNote(link, note, path, handle, closed))
            return !closed;
        take(note, std::move(path), handle);
    }
}

} // namespace program_end::keeper
