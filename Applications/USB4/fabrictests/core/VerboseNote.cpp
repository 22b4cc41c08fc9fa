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
