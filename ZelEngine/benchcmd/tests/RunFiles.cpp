#include "RunFiles.h"

#include "SandboxApps.h"
#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace benchcmdtest {

namespace fs = std::filesystem;

std::string TestSuite(const char* name)
{
    return std::string(BENCHCMD_TEST_DATA) + "/" + name;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::optional<std::string> ReportPath(const std::string& output)
{
    const std::string marker = "Report saved to: ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

std::string ReportIn(const std::string& app)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(ReportsFolder(app), ignored))
        if (entry.path().extension() == ".html" && entry.path().parent_path().filename() != "temp")
            return FileText(entry.path());
    return std::string();
}

std::string ResultOf(const std::string& report)
{
    const std::string label = "<STRONG>RESULT</STRONG>: ";
    const std::size_t start = report.find(label);
    if (start == std::string::npos)
        return std::string();
    std::string result;
    bool inTag = false;
    for (std::size_t at = start + label.size(); at < report.size() && report.compare(at, 4, "<BR>") != 0; ++at) {
        if (report[at] == '<' || report[at] == '>')
            inTag = report[at] == '<';
        else if (!inTag)
            result += report[at];
    }
    return result;
}

fs::path LockFile()
{
    return benchtest::SandboxHome() / ".local" / "share" / "benchviewExecuteLock.txt";
}

std::optional<fs::path> TempFolder(const fs::path& reports)
{
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(reports, ignored))
        if (entry.is_directory() && entry.path().filename() == "temp")
            return entry.path();
    return std::nullopt;
}

bool HasAnything(const fs::path& folder)
{
    std::error_code ignored;
    return fs::exists(folder, ignored) && !fs::is_empty(folder, ignored);
}

void ExpectTheLogsKeptAndNamed(const std::string& output, const fs::path& reports)
{
    const std::string marker = "The test logs of this run are kept in: ";
    const std::size_t at = output.find(marker);
    ASSERT_NE(at, std::string::npos) << output;
    const std::size_t start = at + marker.size();
    const fs::path logs = output.substr(start, output.find_first_of("\r\n", start) - start);
    EXPECT_EQ(TempFolder(reports), logs) << output;
    EXPECT_TRUE(fs::is_directory(logs)) << logs;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(logs.parent_path(), ignored))
        EXPECT_NE(entry.path().extension(), ".html") << entry.path();
}

} // namespace benchcmdtest
