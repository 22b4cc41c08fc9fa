#include "RunRecord.h"

#include <system_error>
#include <vector>

#include <QStandardPaths>
#include <QString>

namespace fs = std::filesystem;

namespace bvtest {

namespace {

// The files and folders below `folder`, read while the program may be removing some of them.
std::vector<fs::path> Below(fs::path const& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        found.push_back(entry->path());
    return found;
}

} // namespace

bool HasBlockFile(fs::path const& reports, char const* name)
{
    for (fs::path const& path : Below(reports))
        if (path.parent_path().filename() == "temp" && (name == nullptr || path.filename() == name))
            return true;
    return false;
}

std::optional<fs::path> Report(fs::path const& reports)
{
    for (fs::path const& path : Below(reports))
        if (path.extension() == ".html" && path.parent_path().filename() != "temp")
            return path;
    return std::nullopt;
}

fs::path LockFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
           "/benchviewExecuteLock.txt";
}

} // namespace bvtest
