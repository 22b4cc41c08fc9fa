#include "benchcmd/CommandLineScope.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

#include "groundwork/FormattedString.h"
#include "groundwork/SignalExit.h"
#include "groundwork/TerminalJob.h"
#include "groundwork/UserAbort.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Save cursor, reset attributes, reset scrolling region, restore cursor.
constexpr const char* kSaveCursor = "\x1b" "7";
constexpr const char* kResetAttributes = "\x1b[m";
constexpr const char* kResetScrollRegion = "\x1b[r";
constexpr const char* kRestoreCursor = "\x1b" "8";

// The terminal's state is put back on a terminal only, and not from its background: the screen is
// the foreground program's then (a dialog region the program drew went with its prompt).
bool PutsTheTerminalBack()
{
    return OutputIsTerminal() && terminal_job::MayUse(STDOUT_FILENO);
}

} // namespace

bool OutputIsTerminal()
{
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

signal_exit::SignalThread EndOnSignals()
{
    // Settled here, before the signal thread can ask.
    OutputIsTerminal();
    return signal_exit::SignalThread({SIGINT, SIGTERM, SIGHUP}, [] {
        // Straight to the terminal: the run may hold the logger's and the stream's locks.
        const std::string reset = PutsTheTerminalBack() ? std::string(kSaveCursor) + kResetAttributes +
                                                              kResetScrollRegion + kRestoreCursor + "\n"
                                                        : std::string("\n");
        [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, reset.data(), reset.size());
    });
}

CommandLineScope::~CommandLineScope()
{
    const bool wasPaused = ZelUserAbort::IsPaused();
    ZelUserAbort::UserAbortPause();
    try {
        // Never kept in the console log.
        const CFormattedString reset("%s%s%s%s", kSaveCursor, kResetAttributes, kResetScrollRegion, kRestoreCursor);
        const bool putBack = PutsTheTerminalBack();
        if (putBack && CAppState::AppStateSet()) {
            CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS) | LOG_TYPE_NO_LOG_FILE,
                                    ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_PASS),
                                    *ZelLogger::GetDefaultFormat(TEST_STATUS_PASS), "%s", reset.Text());
            FlushOutput(true);
        } else if (putBack) {
            std::fputs(reset.Text(), stderr);
        }
        CAppState::CleanupAppState();
    } catch (...) {
        // Nothing may leave a destructor; the state is gone or going either way.
    }
    if (!wasPaused)
        ZelUserAbort::UserAbortResume();
}
