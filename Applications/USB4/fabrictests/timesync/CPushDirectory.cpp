#include "fabrictests/timesync/CPushDirectory.h"

#include "internal/TimeSyncLog.h"

#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <string>

CPushDirectory::CPushDirectory(sv_wrapper directory)
{
    const std::string target(directory.data() ? directory.data() : "", directory.size());
    try {
        m_savedDirectory = std::filesystem::current_path();
        std::filesystem::current_path(target);
    } catch (const std::filesystem::filesystem_error& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to change directory to %s\n    message: %s",
                                     target.c_str(), error.what());
    }
}

CPushDirectory::~CPushDirectory()
{
    const bool paused = ZelUserAbort::IsPaused();
    ZelUserAbort::UserAbortPause();
    try {
        std::filesystem::current_path(m_savedDirectory);
    } catch (const std::exception& error) {
        try {
            TmuLog().Error("Unable to return to original directory: %s    message: %s", m_savedDirectory.c_str(),
                           error.what());
        } catch (...) {
            // Destruction never throws.
        }
    }
    if (!paused)
        ZelUserAbort::UserAbortResume();
}
