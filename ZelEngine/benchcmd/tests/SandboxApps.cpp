#include "SandboxApps.h"

#include "SandboxHome.h"

#include <fstream>
#include <system_error>

namespace benchcmdtest {

void RegisterApp(const std::string& app, const Settings& settings)
{
    const std::filesystem::path home = benchtest::SandboxHome();
    std::filesystem::create_directories(home / "Documents");
    // What the runs of an earlier registration left goes: a test's runs find only their own reports,
    // also when the test runs again in the same process (--gtest_repeat).
    std::error_code ignored;
    std::filesystem::remove_all(ReportsFolder(app), ignored);
    const std::filesystem::path folder = home / ".config" / "Norvane";
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / (app + ".conf"), std::ios::trunc);
    file << "[General]\n";
    for (const auto& [key, value] : settings)
        file << key << '=' << value << '\n';
    file << "\n[Installed]\n" << app << "=1\n";
}

std::filesystem::path ReportsFolder(const std::string& app)
{
    return benchtest::SandboxHome() / "Documents" / "Norvane Test Suite" / "Zel Reports" / app;
}

std::string ProgramFolder()
{
    return BENCHCMD_PROGRAM_FOLDER;
}

} // namespace benchcmdtest
