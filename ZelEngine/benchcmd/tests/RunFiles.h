#pragma once
// What a run of benchcmd leaves, read by the end-to-end tests: its report, the lock, its per-test
// logs, and the suites of the test data folder it runs.
#include <filesystem>
#include <optional>
#include <string>

namespace benchcmdtest {

// A suite of the test data folder, by its file's name.
std::string TestSuite(const char* name);
std::string FileText(const std::string& path);
// The report "Report saved to:" names in `output`; none when it names none.
std::optional<std::string> ReportPath(const std::string& output);
// The report below the application's reports folder, "" when there is none.
std::string ReportIn(const std::string& app);
// The report's result row without its link: "passed", "failed", "aborted".
std::string ResultOf(const std::string& report);
// The execution lock of the sandbox's account.
std::filesystem::path LockFile();
// A run's folder for its per-test logs below `reports`; none when no run left one.
std::optional<std::filesystem::path> TempFolder(const std::filesystem::path& reports);
bool HasAnything(const std::filesystem::path& folder);
// A run that ended before its report keeps its per-test logs (what of them reached the disk), and
// says where they are: the run's folder for them, with no report beside it.
void ExpectTheLogsKeptAndNamed(const std::string& output, const std::filesystem::path& reports);

} // namespace benchcmdtest
