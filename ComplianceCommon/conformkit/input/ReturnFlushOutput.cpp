#include "conformkit/input/ReturnFlushOutput.h"

#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"

CReturnFlushOutput::~CReturnFlushOutput()
{
    const bool wasPaused = ZelUserAbort::IsPaused();
    ZelUserAbort::UserAbortPause();
    try {
        FlushOutput(true);
    } catch (...) {
        // A destructor must not throw; output that could not be flushed shows at the next flush.
    }
    if (!wasPaused)
        ZelUserAbort::UserAbortResume();
}
