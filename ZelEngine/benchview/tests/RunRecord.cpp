#include "RunRecord.h"

#include <system_error>

#include <QStandardPaths>
#include <QString>

namespace fs = std::filesystem;

namespace bvtest {

bool HasBlockFile(fs::path const& reports, char const* name)
{
    std::error_code ignored;
    for (auto const& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().parent_path().filename() == "temp" && (name == nullptr || entry.path().filename() == name))
            return true;
    return false;
}

std::optional<fs::path> Report(fs::path const& reports)
{
    std::error_code ignored;
    for (auto const& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.path().extension() == ".html" && entry.path().parent_path().filename() != "temp")
            return entry.path();
    return std::nullopt;
}

fs::path LockFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
           "/benchviewExecuteLock.txt";
}

} // namespace bvtest
