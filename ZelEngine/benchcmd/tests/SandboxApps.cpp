#include "SandboxApps.h"

#include "SandboxHome.h"

#include <fstream>

namespace benchcmdtest {

void RegisterApp(const std::string& app, const Settings& settings)
{
    const std::filesystem::path home = benchtest::SandboxHome();
    std::filesystem::create_directories(home / "Documents");
    const std::filesystem::path folder = home / ".config" / "Norvane";
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / (app + ".conf"), std::ios::trunc);
    file << "[General]\n";
    for (const auto& [key, value] : settings)
        file << key << '=' << value << '\n';
    file << "\n[Installed]\n" << app << "=1\n";
}

std::string ProgramFolder()
{
    return BENCHCMD_PROGRAM_FOLDER;
}

} // namespace benchcmdtest
