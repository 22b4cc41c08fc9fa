#include "log/internal/RunFolder.h"

#include <cstring>
#include <string>
#include <system_error>

#include "groundwork/DoThrow.h"
#include "groundwork/TestStatus.h"
#include "groundwork/ZelException.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostRunsPerSecond = 1000;

[[noreturn]] void ThrowNotCreated(const fs::path& temp, int code)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error creating temporary log directory: %s.\nError code: %d (%s)",
                                 temp.string(), code, std::strerror(code));
}

} // namespace

fs::path CreateUniqueRunFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    for (int attempt = 1; !error && attempt <= kMostRunsPerSecond; ++attempt) {
        fs::path candidate = folder;
        if (attempt > 1)
            candidate += " (" + std::to_string(attempt) + ")";
        // Creating the folder itself is the claim: of two runs only one succeeds.
        if (!fs::create_directory(candidate, error))
            continue;
        if (fs::create_directory(candidate / "temp", error))
            return candidate;
        ThrowNotCreated(candidate / "temp", error ? error.value() : EEXIST);
    }
    ThrowNotCreated(folder / "temp", error ? error.value() : EEXIST);
}
