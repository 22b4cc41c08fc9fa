#include "benchcmd/CommandLineScope.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

#include "groundwork/FormattedString.h"
#include "groundwork/ProgramEnd.h"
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

void PutTheTerminalBackAtOnce()
{
    // Straight to the terminal, and only where it takes it now: the run may hold the logger's and
    // the stream's locks, and a stopped terminal or a full pipe would hold the end.
    const std::string reset = PutsTheTerminalBack() ? std::string(kSaveCursor) + kResetAttributes +
                                                          kResetScrollRegion + kRestoreCursor + "\n"
                                                    : std::string("\n");
    program_end::WriteWithoutWaiting(STDOUT_FILENO, reset);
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
