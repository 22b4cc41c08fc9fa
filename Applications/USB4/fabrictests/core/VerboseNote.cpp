/*
 * Writes two fixed operator notes to the application log, one at pass status with verbose level
 * and one as plain information, and flushes the output after each so it shows at once.
 */
#include "fabrictests/core/VerboseNote.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

void LogVerboseOutputNote()
{
    CAppState::Log()->Write(
        TEST_STATUS_PASS, Verbose,
        "Verbose application output is turned on.  Change back to normal output for certification testing.\n ");
    FlushOutput(true);
}

void LogAnalyzerPortsNote()
{
    CAppState::Log()->Info("Please connect left analyzer port to UFP, and right analyzer port to DFP for correct trace "
                           "validation.\n ");
    FlushOutput(true);
}
