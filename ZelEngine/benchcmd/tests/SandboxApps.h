#pragma once
// Application set-ups inside the test sandbox: the settings file that lets
// "-app <name>" be accepted, with any extra settings, and the documents folder
// the reports go to.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace benchcmdtest {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Writes the user settings of `app`: registered as installed, plus `settings`; its reports folder
// starts empty.
void RegisterApp(const std::string& app, const Settings& settings = {});

// Where the runs of `app` put their reports.
std::filesystem::path ReportsFolder(const std::string& app);

// The folder the programs under test are built into.
std::string ProgramFolder();

} // namespace benchcmdtest
