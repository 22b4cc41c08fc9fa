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

// The parents of `folder` that do not exist yet, inner ones first.
std::vector<fs::path> MissingParents(const fs::path& folder)
{
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path parent = folder.parent_path(); !parent.empty() && !fs::exists(parent, error) && !error;
         parent = parent.parent_path()) {
        missing.push_back(parent);
        if (parent == parent.parent_path())
            break;
    }
    return missing;
}

} // namespace

SRunFolder CreateUniqueRunFolder(const fs::path& folder)
{
    std::vector<fs::path> made = MissingParents(folder);
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    for (int attempt = 1; !error && attempt <= kMostRunsPerSecond; ++attempt) {
        fs::path candidate = folder;
        if (attempt > 1)
            candidate += " (" + std::to_string(attempt) + ")";
        // Creating the folder itself is the claim: of two runs only one succeeds.
        if (!fs::create_directory(candidate, error))
            continue;
        if (fs::create_directory(candidate / "temp", error)) {
            made.insert(made.begin(), candidate);
            return {candidate, std::move(made)};
        }
        ThrowNotCreated(candidate / "temp", error ? error.value() : EEXIST);
    }
    ThrowNotCreated(folder / "temp", error ? error.value() : EEXIST);
}
